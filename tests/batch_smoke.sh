#!/usr/bin/env bash
# The batch tool end to end on the sample lake: every command, its files and exit codes.
set -euo pipefail
tool="$1"
lake="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

"$tool" info --json "$lake"/*.gpx > "$work/info.json" || fail "info of the sample lake"
grep -q '"loaded":true' "$work/info.json" || fail "info reports the lake as loaded"

"$tool" convert "$lake/soundings.gpx" "$work/again.gpx" || fail "convert to GPX"
"$tool" convert "$lake/shoreline.gpx" "$work/shore.ht" || fail "convert to HT"
[ "$(stat -c %s "$work/shore.ht")" -eq 131080 ] || fail "an HT file has 131080 bytes"
"$tool" convert "$work/shore.ht" "$work/shore.gpx" || fail "convert HT back to GPX"

if "$tool" convert "$lake/soundings.gpx" "$work/out.txt" 2>/dev/null; then fail "a .txt target is refused"; fi
[ ! -e "$work/out.txt" ] || fail "a refused convert writes nothing"
if "$tool" info --bogus x 2>/dev/null; then fail "an unknown option is refused"; fi

"$tool" render "$lake"/*.gpx --out "$work/map.bmp" --shadow "$work/shadow.bmp" --mask "$work/mask.bmp" \
  > /dev/null || fail "render"
for f in map shadow mask; do [ -s "$work/$f.bmp" ] || fail "render wrote $f.bmp"; done
# Soundings at one position have no area to chart: refused as the window refuses them.
printf '%s\n' '<gpx version="1.1" xmlns="http://www.topografix.com/GPX/1/1"><trk><trkseg>' \
  '<trkpt lat="47" lon="8"><extensions><h:depth>400</h:depth></extensions></trkpt>' \
  '<trkpt lat="47" lon="8"><extensions><h:depth>410</h:depth></extensions></trkpt>' \
  '</trkseg></trk></gpx>' > "$work/anchor.gpx"
if "$tool" chart "$work/anchor.gpx" --image "$work/anchor.bmp" 2> "$work/anchor.txt" > /dev/null; then
  fail "a chart without area is refused"
fi
grep -q "^depthwright-batch chart: No area to map: " "$work/anchor.txt" || fail "the refusal says why"
[ ! -e "$work/anchor.bmp" ] || fail "a refused chart writes nothing"
# The shorelines are counted whether or not their masks are written.
"$tool" render "$lake"/*.gpx --out "$work/map.bmp" | grep -q ", 3 shoreline polygons$" ||
  fail "render counts the shoreline polygons"

"$tool" chart "$lake"/*.gpx --size 420x300 --image "$work/chart.jpg" --contours "$work/iso.gpx" \
  --ht-dir "$work/ht" --grid "$work/grid.f32" > "$work/chart.json" || fail "chart"
grep -q '"contourTracks"' "$work/chart.json" || fail "chart prints its summary"
[ -s "$work/chart.jpg" ] && [ -s "$work/iso.gpx" ] && [ -s "$work/ht/000.ht" ] || fail "chart wrote its files"
[ "$(stat -c %s "$work/grid.f32")" -eq $((420 * 300 * 4)) ] || fail "the grid has one float per cell"
"$tool" chart "$lake"/*.gpx --size 420x300 --timings > /dev/null 2> "$work/timings.txt" || fail "chart --timings"
for phase in load samples interpolation contours writing total; do
  grep -Eq "^timing: $phase +[0-9.]+ s +[0-9.]+ MB peak$" "$work/timings.txt" || fail "--timings reports $phase"
done
# A field of the summary in $1, as Python prints it.
field() { python3 -c 'import json, sys; print(eval("s" + sys.argv[2], {"s": json.load(open(sys.argv[1]))}))' "$@"; }

# Feet: levels every 2 ft from 2 ft, named so; the legend widens the image by its strip.
"$tool" chart "$lake"/*.gpx --size 420x300 --units ft --iso-step 2 --contours "$work/iso-ft.gpx" \
  --image "$work/legend.bmp" --legend > "$work/ft.json" || fail "chart in feet"
grep -q '<name>ISO 2 ft</name>' "$work/iso-ft.gpx" && grep -q '<name>ISO 4 ft</name>' "$work/iso-ft.gpx" ||
  fail "contours in feet are named ISO 2 ft, ISO 4 ft"
! grep -q '<name>ISO [0-9]* cm</name>' "$work/iso-ft.gpx" || fail "no contour in feet is named in cm"
[ "$(field "$work/ft.json" '["contourLevels"][:3]')" = "[2, 4, 6]" ] || fail "the summary's levels are in feet"
[ "$(od -An -tu4 -j18 -N4 "$work/legend.bmp" | tr -d ' ')" -eq $((420 + 160)) ] ||
  fail "the legend adds its strip to the image"

# Spikes: a reading of 3 km in the third segment of a day's file is flagged, and its row
# names that file, the segment within it and the point within that segment.
awk '/<trkseg>/ { seg++; pt = 0 } /<trkpt / { pt++ }
     seg == 3 && pt == 20 && /<h:depth>/ && !done { sub(/<h:depth>[^<]*</, "<h:depth>300000.0<"); done = 1 }
     { print }' "$lake/by-day/soundings-day2.gpx" > "$work/day2.gpx"
"$tool" chart "$lake/shoreline.gpx" "$lake/by-day/soundings-day1.gpx" "$work/day2.gpx" --size 420x300 \
  --despike --despike-sensitivity normal --flagged "$work/flagged.csv" > "$work/despike.json" || fail "chart --despike"
[ "$(head -n 1 "$work/flagged.csv")" = "file,segment,index,longitude,latitude,depth_cm" ] || fail "the CSV's header"
[ "$(tail -n +2 "$work/flagged.csv")" = "$work/day2.gpx,2,19,7.454557,46.9417521,300000" ] ||
  fail "the flagged sounding's row: $(cat "$work/flagged.csv")"
[ "$(field "$work/despike.json" '["flagged"]')" = 1 ] || fail "the summary counts the flagged soundings"
[ "$(field "$work/despike.json" '["MaxDepth"] < 3000')" = True ] || fail "a flagged sounding is not the greatest depth"

# Levels of the two days: one entry per file in order, the first the reference at 0, and
# a known offset given by the file's name.
"$tool" chart "$lake/shoreline.gpx" "$lake"/by-day/soundings-day*.gpx --size 420x300 --level-correction auto \
  > "$work/levels.json" || fail "chart --level-correction auto"
[ "$(field "$work/levels.json" '["levels"][0]["file"], s["levels"][1]["file"]')" = \
  "('$lake/by-day/soundings-day1.gpx', '$lake/by-day/soundings-day2.gpx')" ] || fail "the levels' files, in order"
[ "$(field "$work/levels.json" '["levels"][0]["offsetCm"], s["levels"][0]["sigmaCm"]')" = "(0.0, 0.0)" ] ||
  fail "the reference is at 0"
[ "$(field "$work/levels.json" '["levels"][1]["crossings"] > 0 and s["levels"][1]["sigmaCm"] > 0')" = True ] ||
  fail "the second day is estimated from crossings"
[ "$(field "$work/levels.json" '["contourLevels"][0]')" = 100 ] || fail "the contour levels move to contourLevels"
"$tool" chart "$lake/shoreline.gpx" "$lake"/by-day/soundings-day*.gpx --size 420x300 \
  --level-offset soundings-day2.gpx=-12.5 > "$work/known.json" || fail "chart --level-offset"
[ "$(field "$work/known.json" '["levels"][1]["offsetCm"]')" = -12.5 ] || fail "a known offset by the file's name"
status=0
"$tool" chart "$lake"/*.gpx --level-offset nosuch.gpx=3 2> "$work/err.txt" || status=$?
[ "$status" -eq 2 ] && grep -q nosuch.gpx "$work/err.txt" || fail "an unknown --level-offset file is an option error"

# The GIS files, read back by GDAL where it is installed.
"$tool" chart "$lake"/*.gpx --size 420x300 --geotiff "$work/grid.tif" --kmz "$work/chart.kmz" \
  --contours "$work/iso.gpkg" --coverage-beyond 30 > "$work/gis.json" || fail "chart with GIS files"
for f in grid.tif chart.kmz iso.gpkg; do
  [ -s "$work/$f" ] || fail "chart wrote $f"
  grep -q "$work/$f" "$work/gis.json" || fail "the summary lists $f"
done
python3 -c 'import sys, zipfile; sys.exit(sorted(zipfile.ZipFile(sys.argv[1]).namelist()) != ["doc.kml", "files/chart.png"])' \
  "$work/chart.kmz" || fail "the KMZ holds doc.kml and the chart"
if command -v gdalinfo > /dev/null; then
  gdalinfo "$work/grid.tif" > "$work/gdalinfo.txt" || fail "gdalinfo reads the GeoTIFF"
  grep -q "Size is 420, 300" "$work/gdalinfo.txt" && grep -q 'ID\["EPSG",4326\]' "$work/gdalinfo.txt" ||
    fail "the GeoTIFF has the chart's size, in WGS84"
fi
if command -v ogrinfo > /dev/null; then
  ogrinfo -al -q "$work/iso.gpkg" > "$work/ogrinfo.txt" || fail "ogrinfo reads the contours"
  grep -q "name (String) = ISO 100 cm" "$work/ogrinfo.txt" && grep -q "depth_cm (Real) = 100" "$work/ogrinfo.txt" ||
    fail "the contours have their names and depths"
fi
# Contours in several files of one run: each export keeps the contours' own names and depths,
# the HT files are split beside the name given, and the log goes to the standard error.
mkdir "$work/many"
"$tool" chart "$lake"/*.gpx --size 420x300 --contours "$work/many/iso.ht" --kmz "$work/many/c.kmz" \
  --contours "$work/many/iso.gpkg" > "$work/many.json" 2> "$work/many.err" || fail "chart with several contour files"
[ -s "$work/many/000.ht" ] && [ ! -e "$work/many/iso.ht" ] || fail "--contours x.ht writes 000.ht beside x.ht"
[ "$(field "$work/many.json" '["firstContour"] is not None')" = True ] || fail "an HT export leaves the contours"
[ "$(field "$work/many.json" '["warnings"]')" = "[]" ] || fail "a clean lake has no warnings"
python3 -c 'import sys, zipfile; sys.exit(zipfile.ZipFile(sys.argv[1]).read("doc.kml").count(b"<Placemark") < 3)' \
  "$work/many/c.kmz" || fail "the KMZ keeps every contour"
grep -q "LoadGPXFile: Trying to open" "$work/many.err" && grep -q "Contours: 1 HT file written" "$work/many.err" ||
  fail "chart prints its log on the standard error"
if command -v ogrinfo > /dev/null; then
  ogrinfo -al -q "$work/many/iso.gpkg" > "$work/many-ogr.txt" || fail "ogrinfo reads the contours"
  grep -q "depth_cm (Real) = 200" "$work/many-ogr.txt" || fail "the GeoPackage after the HT files keeps the depths"
fi

# A metric grid: 2 m cells at the lake's latitude, its GeoTIFF's pixels 2 m both ways there;
# option mistakes and a grid beyond memory are refused before anything is written.
"$tool" chart "$lake"/*.gpx --cell 2 --extrapolation-radius 150 --geotiff "$work/m2.tif" > "$work/m2.json" \
  2> "$work/m2.err" || fail "chart --cell 2"
[ "$(field "$work/m2.json" '["cellMetres"], s["chartedCells"] <= s["waterCells"], s["width"] > 840')" = \
  "(2.0, True, True)" ] || fail "the summary of a metric chart: $(cat "$work/m2.json")"
grep -q "^depthwright-batch chart: Tracing the contours" "$work/m2.err" || fail "a metric run says its steps"
if command -v gdalinfo > /dev/null; then
  gdalinfo -json "$work/m2.tif" | python3 -c '
import json, math, sys
g = json.load(sys.stdin); t = g["geoTransform"]; lat = g["wgs84Extent"]["coordinates"][0]
lat = (max(p[1] for p in lat) + min(p[1] for p in lat)) / 2
a, b = 6378137.0, 6356752.314245; e2 = 1 - b * b / (a * a); s = math.sin(math.radians(lat)); w = math.sqrt(1 - e2 * s * s)
east = t[1] * a / w * math.cos(math.radians(lat)) * math.pi / 180; north = -t[5] * a * (1 - e2) / w ** 3 * math.pi / 180
sys.exit(abs(east - 2) > 0.001 or abs(north - 2) > 0.001)' || fail "the GeoTIFF's pixels are 2.000 m both ways"
fi
"$tool" chart "$lake"/*.gpx --cell auto > "$work/auto.json" 2> /dev/null || fail "chart --cell auto"
grep -q '"cellChoice": *"tracks about' "$work/auto.json" || fail "auto says why: $(cat "$work/auto.json")"
for bad in "--cell 0" "--cell two" "--cell 2 --size 420x300" "--dont-care-radius 1.5"; do
  status=0
  "$tool" chart "$lake"/*.gpx $bad --image "$work/no.bmp" > /dev/null 2>&1 || status=$?
  [ "$status" -eq 2 ] && [ ! -e "$work/no.bmp" ] || fail "refused: $bad"
done
status=0
"$tool" chart "$lake"/*.gpx --cell 0.1 --image "$work/no.bmp" > /dev/null 2> "$work/big.err" || status=$?
[ "$status" -eq 1 ] && [ ! -e "$work/no.bmp" ] && grep -q "the finest cell size that fits is" "$work/big.err" ||
  fail "a grid beyond memory is refused: $(cat "$work/big.err")"

# Statistics: the table by depth as CSV (one header line, "." decimals, the unit in the column
# names), the summary's figures always in SI; a lowered lake is smaller and shallower.
"$tool" chart "$lake"/*.gpx --size 420x300 --stats "$work/stats.csv" > "$work/stats.json" || fail "chart --stats"
[ "$(head -n 1 "$work/stats.csv")" = "depth_m,area_m2,area_percent,layer_volume_m3,volume_below_m3" ] ||
  fail "the statistics' header: $(head -n 1 "$work/stats.csv")"
python3 - "$work/stats.csv" "$work/stats.json" <<'PY' || fail "the statistics' CSV and summary agree"
import csv, json, sys
rows = list(csv.DictReader(open(sys.argv[1])))
s = json.load(open(sys.argv[2]))["statistics"]
assert len(rows) == len(s["table"]) > 2 and float(rows[1]["depth_m"]) == 1, rows[:2]
assert abs(float(rows[0]["volume_below_m3"]) - s["volumeM3"]) < 0.1, (rows[0], s["volumeM3"])
assert abs(s["volumeCellSumM3"] / s["volumeM3"] - 1) < 0.02 and 0 < s["chartedShare"] <= 1, s
assert float(rows[-1]["area_m2"]) == 0 and s["maxDepthM"] <= float(rows[-1]["depth_m"]), rows[-1]
PY
"$tool" chart "$lake"/*.gpx --size 420x300 --units ft --stats "$work/stats-ft.csv" --stats-step 2 --level-change -3 \
  > "$work/stats-ft.json" || fail "chart --stats in feet, lowered"
[ "$(head -n 1 "$work/stats-ft.csv")" = "depth_ft,area_acres,area_percent,layer_volume_acre_ft,volume_below_acre_ft" ] ||
  fail "the statistics' header in feet"
[ "$(sed -n 3p "$work/stats-ft.csv" | cut -d, -f1)" = 2 ] || fail "the rows step by 2 ft"
[ "$(field "$work/stats-ft.json" '["statistics"]["table"][1]["depthM"], s["statistics"]["lakeAreaM2"] < '"$(field "$work/stats.json" '["statistics"]["lakeAreaM2"]')")" = \
  "(0.6096, True)" ] || fail "the summary is in SI, the lowered lake smaller: $(cat "$work/stats-ft.json")"
for bad in "--stats-step 2" "--level-change -1" "--stats $work/no.csv --stats-step 0"; do
  status=0
  "$tool" chart "$lake"/*.gpx --size 420x300 $bad > /dev/null 2>&1 || status=$?
  [ "$status" -eq 2 ] && [ ! -e "$work/no.csv" ] || fail "refused: $bad"
done

# Cross-validation: every sounding left out once, the error in the summary and the log.
"$tool" chart "$lake"/*.gpx --cell 5 --cross-validate --folds 4 > "$work/cv.json" 2> "$work/cv.err" ||
  fail "chart --cross-validate"
python3 - "$work/cv.json" <<'PY' || fail "the cross-validation's summary: $(cat "$work/cv.json")"
import json, sys
cv = json.load(open(sys.argv[1]))["crossValidation"]
assert cv["method"] == "shepard" and cv["folds"] == 4 and cv["leftOut"] >= cv["soundings"] > 0, cv
assert 0 < cv["rmsCm"] < 500 and cv["p95Cm"] >= abs(cv["biasCm"]) and cv["chartRmsCm"] > 0, cv
assert [d["fromM"] for d in cv["byDistance"]] == [0, 5, 10, 20, 50] and cv["byDistance"][-1]["toM"] is None
# The long pieces' ends, nearest to soundings along their own track, count overall only.
assert 0 < sum(d["soundings"] for d in cv["byDistance"]) <= cv["soundings"], cv["byDistance"]
assert abs(sum(d["cellShare"] for d in cv["byDistance"]) - 1) < 1e-3, cv["byDistance"]
assert cv["bySurvey"][0]["file"].endswith("soundings.gpx"), cv["bySurvey"]
PY
grep -q "^Cross-validation: 4 folds of " "$work/cv.err" || fail "the cross-validation's line: $(cat "$work/cv.err")"
status=0
"$tool" chart "$lake"/*.gpx --folds 3 > /dev/null 2>&1 || status=$?
[ "$status" -eq 2 ] || fail "--folds without --cross-validate is refused"

# The other methods and extents: splines chart the band like Shepard, the triangulation no
# more than its triangles cover; gaps and the whole lake chart more water, never less.
for run in "band shepard" "band spline --tension 0.3" "band triangulation" "gaps shepard" "lake spline"; do
  set -- $run
  extent=$1; shift
  "$tool" chart "$lake"/*.gpx --cell 5 --extent "$extent" --method "$@" --image "$work/m.bmp" \
    > "$work/method-$extent-$1.json" || fail "chart --extent $extent --method $*"
done
python3 - "$work" <<'PY' || fail "the cells each method and extent charts"
import json, sys
cells = lambda name: json.load(open(sys.argv[1] + "/method-" + name + ".json"))["chartedCells"]
band = cells("band-shepard")
assert cells("band-spline") == band and 0 < cells("band-triangulation") <= band, band
water = json.load(open(sys.argv[1] + "/method-lake-spline.json"))["waterCells"]
assert band <= cells("gaps-shepard") <= cells("lake-spline") <= water, (band, water)
PY
status=0
"$tool" chart "$lake"/*.gpx --tension 0.5 > /dev/null 2>&1 || status=$?
[ "$status" -eq 2 ] || fail "--tension without --method spline is refused"

# Tuning: every setting tried with its RMS, the least one kept and charted.
"$tool" chart "$lake"/*.gpx --cell 10 --tune --folds 3 --cross-validate > "$work/tune.json" 2> "$work/tune.err" ||
  fail "chart --tune"
python3 - "$work/tune.json" <<'PY' || fail "the tuning's summary: $(head -c 600 "$work/tune.json")"
import json, sys
s = json.load(open(sys.argv[1]))
t, cv = s["tuned"], s["crossValidation"]
assert set(t) >= {"method", "style", "smoothing", "tension", "rmsCm", "tried"}, t.keys()
assert len(t["tried"]) >= 13 * 11 and t["rmsCm"] == min(r["rmsCm"] for r in t["tried"]), t["rmsCm"]
assert {r["method"] for r in t["tried"]} == {"shepard", "spline", "triangulation"}
assert cv["method"] == t["method"] and abs(cv["chartRmsCm"] - t["rmsCm"]) <= 0.2, (cv, t["rmsCm"])
PY
grep -q "^Tune: .* the least of [0-9]* settings tried" "$work/tune.err" || fail "the tuning's line: $(cat "$work/tune.err")"

# The chart for each unit on its card: Garmin's map of baseline JPEG tiles with its tracks,
# Lowrance trails and Humminbird HT files; every GPX well-formed, read by GPSBabel, within
# the brand's points a track, holding every contour point.
for unit in garmin lowrance humminbird; do
  "$tool" chart "$lake"/*.gpx --cell 5 --unit "$unit" --card "$work/$unit" --unit-points 3000 \
    --contours "$work/contours-$unit.gpx" > "$work/unit-$unit.json" 2> /dev/null || fail "chart --unit $unit"
done
python3 - "$work" <<'PY' || fail "the units' cards"
import json, re, struct, sys, zipfile
work = sys.argv[1]
for unit in ("garmin", "lowrance", "humminbird"):
    u = json.load(open(f"{work}/unit-{unit}.json"))["unit"]
    assert u["brand"] == unit and u["files"], u
    contour_points = open(f"{work}/contours-{unit}.gpx").read().count("<trkpt")
    assert u["points"] == contour_points, (u, contour_points)
g = json.load(open(work + "/unit-garmin.json"))["unit"]
z = zipfile.ZipFile(g["files"][0])
names = z.namelist()
assert names[0] == "doc.kml" and all(n.endswith(".jpg") for n in names[1:]), names
assert len(names) - 1 == g["tiles"] <= 100, g
for n in names[1:]:
    b = z.read(n)
    assert len(b) < 3_000_000 and b"\xff\xc2" not in b and b"\xff\xc0" in b, n
    at = b.index(b"\xff\xc0")
    h, w = struct.unpack(">HH", b[at + 5:at + 9])
    assert w <= 1024 and h <= 1024, (n, w, h)
for path in (g["files"][1], f"{work}/lowrance/shoreline-contours.gpx"):
    for track in re.findall(r"<trk>.*?</trk>", open(path).read(), re.S):
        assert track.count("<trkpt") <= 3000, path
PY
for gpx in "$work/garmin/Garmin/GPX/shoreline-contours.gpx" "$work/lowrance/shoreline-contours.gpx"; do
  xmllint --noout "$gpx" || fail "well-formed: $gpx"
  [ "$(gpsbabel -t -i gpx -f "$gpx" -o unicsv -F - | wc -l)" -gt 1000 ] || fail "GPSBabel reads $gpx"
done
[ -s "$work/humminbird/matrix/000.ht" ] || fail "Humminbird's HT files in matrix/"
status=0
"$tool" chart "$lake"/*.gpx --unit garmin > /dev/null 2>&1 || status=$?
[ "$status" -eq 2 ] || fail "--unit without --card is refused"

# Shaded relief: the light given or the default one, and the image it changes.
"$tool" chart "$lake"/*.gpx --cell 5 --image "$work/flat.bmp" > /dev/null 2>&1 || fail "chart --image"
"$tool" chart "$lake"/*.gpx --cell 5 --image "$work/shaded.bmp" --hillshade > /dev/null 2> "$work/hs.err" ||
  fail "chart --hillshade"
grep -q "^Shaded relief: light from 315 degrees, 45 high" "$work/hs.err" || fail "the shading's line: $(cat "$work/hs.err")"
! cmp -s "$work/flat.bmp" "$work/shaded.bmp" || fail "--hillshade shades the image"
"$tool" chart "$lake"/*.gpx --cell 5 --hillshade 270,30 --image "$work/shaded2.bmp" > /dev/null 2> "$work/hs.err" ||
  fail "chart --hillshade 270,30"
grep -q "^Shaded relief: light from 270 degrees, 30 high" "$work/hs.err" || fail "--hillshade takes the light"
# Map tiles for phones: GDAL finds the zooms from the whole lake down to the chart's cells.
"$tool" chart "$lake"/*.gpx --cell 5 --hillshade --mbtiles "$work/lake.mbtiles" > /dev/null 2>&1 ||
  fail "chart --mbtiles"
gdalinfo "$work/lake.mbtiles" > "$work/mbtiles.txt" || fail "GDAL opens the map tiles"
min=$(sed -n 's/^ *minzoom=//p' "$work/mbtiles.txt") max=$(sed -n 's/^ *maxzoom=//p' "$work/mbtiles.txt")
[ -n "$min" ] && [ "$min" -lt "$max" ] || fail "the map tiles' zooms: $min .. $max"
# The chart on paper: GDAL places the page, and its text is text.
"$tool" chart "$lake"/*.gpx --pdf "$work/lake.pdf" --title "Smoke Lake" --paper a3 --landscape \
  --stats "$work/print-stats.csv" > /dev/null 2> "$work/pdf.err" || fail "chart --pdf"
grep -q "^Print: scale 1:[0-9,]*, scale bar" "$work/pdf.err" || fail "the print's line: $(cat "$work/pdf.err")"
gdalinfo "$work/lake.pdf" > "$work/pdf.txt" || fail "GDAL opens the print"
grep -q "NEATLINE=POLYGON" "$work/pdf.txt" || fail "the print is georeferenced: $(head -20 "$work/pdf.txt")"
if command -v pdftotext > /dev/null; then
  pdftotext "$work/lake.pdf" - > "$work/pdf-text.txt" || fail "pdftotext reads the print"
  for text in "Smoke Lake" "Made with Depthwright 2D" "Greatest depth" "$(date +%Y-%m-%d)"; do
    grep -qF "$text" "$work/pdf-text.txt" || fail "the print says \"$text\""
  done
fi
status=0
"$tool" chart "$lake"/*.gpx --paper a4 --image "$work/x.bmp" > /dev/null 2>&1 || status=$?
[ "$status" -eq 2 ] || fail "--paper without --pdf is refused"
status=0
"$tool" chart "$lake"/*.gpx --exaggeration 3 --image "$work/x.bmp" > /dev/null 2>&1 || status=$?
[ "$status" -eq 2 ] || fail "--exaggeration without --hillshade is refused"

# Survey plans: the whole lake as a route, then only the gaps of the first day as HT files;
# GPSBabel reads both as the units' tools would.
"$tool" plan "$lake/shoreline.gpx" --spacing 60 --cross-every 4 --out "$work/plan.gpx" \
  > "$work/plan.json" || fail "plan"
mkdir -p "$work/card"
"$tool" plan "$lake/shoreline.gpx" "$lake/by-day/soundings-day1.gpx" --spacing 60 --gaps \
  --out "$work/card" > "$work/gaps.json" || fail "plan --gaps"
python3 - "$work/plan.json" "$work/gaps.json" <<'PY' || fail "the plans' summaries: $(cat "$work/plan.json" "$work/gaps.json")"
import json, sys
full, gaps = (json.load(open(p)) for p in sys.argv[1:3])
keys = {"lines", "lengthM", "minutes", "coveredShareBefore", "coveredShareAfter", "headingDeg", "spacingM"}
assert keys <= set(full) and keys <= set(gaps), full.keys()
assert full["lines"] > 20 and full["crossLines"] > 0 and full["shoreLaps"] > 0, full
assert full["coveredShareBefore"] == 0 and full["coveredShareAfter"] > 0.95, full
assert 0 < gaps["coveredShareBefore"] < gaps["coveredShareAfter"], gaps
assert gaps["files"][0].endswith("card/000.ht"), gaps["files"]
PY
grep -q "<rte>" "$work/plan.gpx" || fail "a plan is one route"
[ "$(gpsbabel -r -i gpx -f "$work/plan.gpx" -o unicsv -F - | wc -l)" -gt 40 ] || fail "GPSBabel reads the plan's route"
[ "$(gpsbabel -t -i humminbird_ht -f "$work/card/000.ht" -o unicsv -F - | wc -l)" -gt 40 ] ||
  fail "GPSBabel reads the plan's HT file"
status=0
"$tool" plan "$lake/soundings.gpx" --spacing 60 > /dev/null 2> "$work/plan.err" || status=$?
[ "$status" -eq 1 ] && grep -q "shoreline" "$work/plan.err" || fail "a plan without shoreline is refused"
status=0
"$tool" plan "$lake/shoreline.gpx" > /dev/null 2>&1 || status=$?
[ "$status" -eq 2 ] || fail "plan without --spacing is refused"

# A survey that meets no other keeps its level: said on the standard error and in the summary.
python3 - "$lake/by-day/soundings-day2.gpx" "$work/short.gpx" <<'PY'
import re, sys
text = open(sys.argv[1]).read()
head = text[:text.index("<trk>")]
points = re.findall(r"<trkpt .*?</trkpt>", text, re.S)[:5]
open(sys.argv[2], "w").write(head + "<trk><name>short</name><trkseg>" + "".join(points) + "</trkseg></trk></gpx>\n")
PY
"$tool" chart "$lake/shoreline.gpx" "$lake/by-day/soundings-day1.gpx" "$work/short.gpx" --size 420x300 \
  --level-correction auto > "$work/short.json" 2> "$work/short.err" || fail "chart with a survey that meets no other"
grep -q "\"Levels: $work/short.gpx has no crossing" "$work/short.json" ||
  fail "the summary warns of the survey left at its level: $(cat "$work/short.json")"
grep -q "^warning: Levels: $work/short.gpx " "$work/short.err" || fail "the warning is on the standard error"

# A saved project holds its surveys under their own names: --level-offset finds them there.
python3 - "$lake/by-day/soundings-day1.gpx" "$lake/by-day/soundings-day2.gpx" "$work/project.gpx" <<'PY'
import re, sys
mark = '<extensions><dw:survey xmlns:dw="urn:quillfen:depthwright:survey" id="%d" name="%s" offsetCm="0"/></extensions>'
texts = [open(p).read() for p in sys.argv[1:3]]
tracks = []
for k, text in enumerate(texts):
    for t in re.findall(r"<trk>.*?</trk>", text, re.S):
        tracks.append(t.replace("<trk>", "<trk>" + mark % (k + 1, "day%d.gpx" % (k + 1)), 1))
head = texts[0][:texts[0].index("<trk>")]
open(sys.argv[3], "w").write(head + "".join(tracks) + "</gpx>\n")
PY
"$tool" chart "$lake/shoreline.gpx" "$work/project.gpx" --size 420x300 --level-offset day2.gpx=-12.5 \
  > "$work/saved.json" 2> "$work/saved.err" || fail "--level-offset names a survey of a saved project: $(tail -n 1 "$work/saved.err")"
[ "$(field "$work/saved.json" '["levels"][1]["file"], s["levels"][1]["offsetCm"]')" = "('day2.gpx', -12.5)" ] ||
  fail "the saved project's second survey takes the offset"

echo "batch smoke test passed"
