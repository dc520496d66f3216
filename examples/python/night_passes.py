#!/usr/bin/env python3
"""A night of visible passes: which satellites of a catalogue an observer can see
(satellite sunlit, above 15 degrees, at least 20 degrees from the Moon) between
two times, plotted on a sky chart with matplotlib.

    examples/python/night_passes.py                      # 300 objects, 2021-09-17 evening in Xi'an
    examples/python/night_passes.py --limit 0 --out night.png
"""
import argparse
from pathlib import Path

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402

import navlo  # noqa: E402

CATALOGUE = Path(__file__).resolve().parents[2].parent / "shared" / "data" / "tle" / "active.txt"

parser = argparse.ArgumentParser(description="A night of visible passes on a sky chart")
parser.add_argument("--catalogue", default=str(CATALOGUE))
parser.add_argument("--limit", type=int, default=300, help="first N objects (0: all)")
parser.add_argument("--start", default="2021-09-17T11:00:00", help="UTC (19:00 local time in Xi'an)")
parser.add_argument("--hours", type=float, default=4.0)
parser.add_argument("--out", default="night_passes.png")
args = parser.parse_args()

# %% The observer and the catalogue.
station = navlo.Station(longitude_deg=108.9, latitude_deg=34.3, altitude_m=400.0, name="Xian")
tles = navlo.read_tle_file(args.catalogue)
tles = tles[:args.limit] if args.limit else tles
start = navlo.iso_to_mjd(args.start)[0]
end = start + args.hours / 24.0

# %% Every pass of every object in one call; keep those with an observable part.
passes = navlo.find_passes(tles, station, start, end, min_elevation_deg=15.0, moon_distance_deg=20.0,
                           sunlit_required=True)
visible = [p for p in passes if p.observable_mjd]
print(f"{len(visible)} visible passes of {len(passes)} passes ({len(tles)} objects)")
try:
    table = navlo.passes_dataframe(visible)
    print(table[["satellite", "rise", "set", "max_elevation_deg", "observable_s"]]
          .sort_values("rise").head(15).to_string(index=False))
except ImportError:
    pass

# %% The sky chart: azimuth around, zenith at the centre, the observable parts drawn bold.
figure = plt.figure(figsize=(8, 8))
axes = figure.add_subplot(projection="polar")
axes.set_theta_zero_location("N")
axes.set_theta_direction(-1)
axes.set_rlim(0, 90)
axes.set_yticks([0, 30, 60, 75])
axes.set_yticklabels(["90°", "60°", "30°", "15°"])
# Objects that stay up all night (geostationary ones) would be points: the 25 highest passes that rise or set.
moving = [p for p in visible if not (p.cut_at_start and p.cut_at_end)]
for p in sorted(moving, key=lambda p: -p.max_elevation_deg)[:25]:
    mjd, azimuth, elevation, observable = p.track.T
    theta, radius = np.radians(azimuth), 90.0 - elevation
    line, = axes.plot(theta, radius, lw=0.6, alpha=0.5)
    lit = observable > 0
    axes.plot(np.where(lit, theta, np.nan), np.where(lit, radius, np.nan), lw=2.0, color=line.get_color())
    k = int(np.argmin(radius))
    axes.annotate(p.satellite.strip()[:14], (theta[k], radius[k]), fontsize=6)
axes.set_title(f"Visible passes over {station.name}, {navlo.mjd_to_iso(start)[0][:16]} "
               f"to {navlo.mjd_to_iso(end)[0][11:16]} UTC", fontsize=10)
figure.savefig(args.out, dpi=120, bbox_inches="tight")
print(f"Sky chart: {args.out}")
