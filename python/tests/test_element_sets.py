"""Element sets in every published form, against python-sgp4's own OMM reader."""
import pickle

import numpy as np
import pytest
from sgp4 import omm
from sgp4.api import WGS72, Satrec, SatrecArray

import navlo

MJD = 59476.0 + np.array([0.0, 0.25, 1.0])


def python_sgp4_states(records):
    satrecs = []
    for fields in records:
        satrec = Satrec()
        omm.initialize(satrec, fields)
        satrecs.append(satrec)
    _, r, v = SatrecArray(satrecs).sgp4(np.full(len(MJD), 2400000.5) + np.floor(MJD), MJD - np.floor(MJD))
    return np.concatenate([r, v], axis=-1)


@pytest.mark.parametrize("form,reader", [("csv", omm.parse_csv), ("xml", omm.parse_xml)])
def test_omm_files_give_python_sgp4_states(shared_data, form, reader):
    path = shared_data / "omm" / f"active.{form}"
    sets = navlo.read_element_sets(str(path))
    with open(path) as f:
        records = list(reader(f))
    assert len(sets) == len(records) == 4669
    assert [s.satnum for s in sets[-4:]] == [100123, 270000, 339999, 999100101]
    # python-sgp4 initialises with WGS-72 constants.
    got = navlo.sgp4(sets, MJD, gravity="wgs72")
    expected = python_sgp4_states(records)
    ok = np.isfinite(got).all(axis=-1) & np.isfinite(expected).all(axis=-1)
    assert ok.mean() > 0.99
    # python-sgp4 hands the OMM epoch to the model as one double of days since 1949 (0.5 us
    # resolution, 4 mm along a low orbit); the library keeps the microseconds: 1e-6 km measured.
    assert np.max(np.abs(got[ok][:, :3] - expected[ok][:, :3])) < 5e-6


def test_every_form_gives_the_same_sets(shared_data):
    forms = {form: navlo.read_element_sets(str(shared_data / "omm" / f"active.{form}")) for form in ("csv", "json")}
    forms["tle"] = navlo.read_element_sets(str(shared_data / "tle" / "active.txt"))
    reference = navlo.sgp4(forms["tle"], MJD)
    for form in ("csv", "json"):
        states = navlo.sgp4(forms[form][:len(forms["tle"])], MJD)
        # The OMM epochs carry microseconds, the element lines 1e-8 day: a few metres at most.
        assert np.nanmax(np.abs(states[..., :3] - reference[..., :3])) < 5e-3, form


def test_sets_travel_to_other_processes_unchanged(shared_data):
    sets = navlo.read_element_sets(str(shared_data / "omm" / "active.csv"))[-4:]
    copies = pickle.loads(pickle.dumps(sets))
    np.testing.assert_array_equal(navlo.sgp4(copies, MJD), navlo.sgp4(sets, MJD))
    assert [c.satnum for c in copies] == [s.satnum for s in sets]


def test_a_faulty_record_names_the_file_and_field(tmp_path):
    path = tmp_path / "bad.csv"
    path.write_text("OBJECT_NAME,NORAD_CAT_ID,EPOCH,MEAN_MOTION,ECCENTRICITY,INCLINATION,RA_OF_ASC_NODE,"
                    "ARG_OF_PERICENTER,MEAN_ANOMALY,BSTAR\nSAT,5,2021-09-17T08:54:13,fast,0.001,51.6,10,20,30,0.0001\n")
    with pytest.raises(navlo.NavloError, match="bad.csv") as caught:
        navlo.read_element_sets(str(path))
    assert "MEAN_MOTION" in str(caught.value)
