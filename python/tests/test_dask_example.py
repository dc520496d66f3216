"""The Dask example on a two-worker local cluster gives the single-process pass list."""
import sys
from pathlib import Path

import pytest

import navlo

pytest.importorskip("dask.distributed")
sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "examples" / "python"))
import catalogue_passes_dask  # noqa: E402


def test_two_worker_cluster_gives_the_single_process_passes(active_catalogue):
    tles = active_catalogue[:24]
    stations = [navlo.Station(lon, lat, alt, name) for name, lon, lat, alt in catalogue_passes_dask.DEFAULT_STATIONS]
    limits = dict(min_elevation_deg=10.0, sunlit_required=False)
    single = navlo.find_passes(tles, stations, 59476.0, 59476.5, **limits)
    client, cluster = catalogue_passes_dask.start_client(workers=2)
    try:
        assert len(client.scheduler_info()["workers"]) == 2
        spread = catalogue_passes_dask.distributed_passes(client, tles, stations, 59476.0, 59476.5, chunk_size=5,
                                                          **limits)
    finally:
        client.close()
        cluster.close()
    assert len(single) > 20
    assert spread == single
