#!/usr/bin/env python3
# How wrong is a chart, and does the cross-validation say so? Three synthetic lakes with a
# known bottom (dense transects, sparse transects, a wandering track), each charted with a
# few settings; for each the cross-validated RMS the batch tool reports and the true RMS of
# its chart (every charted cell against the bottom, read from the GeoTIFF with GDAL).
# With --tune: each lake tuned, the tuned chart's true RMS beside the best true RMS of the
# settings it tried.
# usage: bench/chart_error.py BATCH [WORKDIR] [--cell M] [--tune] [-- EXTRA CHART OPTIONS]
import json, math, os, random, subprocess, sys

LAT0, LON0 = 47.0, 8.0
A, B = 600.0, 400.0          # the lake's half axes, metres
KX = 111320.0 * math.cos(math.radians(LAT0))
KY = 111320.0


def shape(x, y):  # 1 at the centre, 0 on the shore
    return 1 - (x / A) ** 2 - (y / B) ** 2


def bottom(x, y):  # depth in cm, 0 on the shore
    s = max(shape(x, y), 0)
    return s * (1200 + 350 * math.sin(x / 95) * math.cos(y / 70) + 200 * math.sin((x + y) / 160))


def ll(x, y):
    return LAT0 + y / KY, LON0 + x / KX


def gpx(name, segments):
    out = ['<gpx xmlns:h="http://humminbird.com"><trk><name>%s</name>' % name]
    for seg in segments:
        out.append('<trkseg>')
        for x, y, d in seg:
            lat, lon = ll(x, y)
            ext = '' if d is None else '<extensions><h:depth>%.1f</h:depth></extensions>' % d
            out.append('<trkpt lat="%.8f" lon="%.8f">%s</trkpt>' % (lat, lon, ext))
        out.append('</trkseg>')
    out.append('</trk></gpx>')
    return ''.join(out)


def sounding(rng, x, y):
    return (x, y, max(bottom(x, y) + rng.gauss(0, 5), 1.0))


def transects(rng, spacing, step):
    segs = []
    y = -B + spacing / 2
    while y < B:
        half = A * math.sqrt(max(1 - (y / B) ** 2, 0)) - 8
        seg, x = [], -half
        while x <= half:
            seg.append(sounding(rng, x, y + rng.gauss(0, 1)))
            x += step
        if len(seg) > 1:
            segs.append(seg)
        y += spacing
    return segs


def wandering(rng, count, step):
    x, y, heading, seg = 0.0, 0.0, 0.3, []
    while len(seg) < count:
        heading += rng.gauss(0, 0.06)
        nx, ny = x + step * math.cos(heading), y + step * math.sin(heading)
        if shape(nx, ny) < 0.04:  # near the shore: turn about
            heading += math.pi * (0.6 + 0.4 * rng.random())
            continue
        x, y = nx, ny
        seg.append(sounding(rng, x, y))
    return [seg]


def write_lake(work, name, segs):
    shore = [(A * math.cos(2 * math.pi * i / 360), B * math.sin(2 * math.pi * i / 360), None)
             for i in range(361)]
    with open(os.path.join(work, 'shore.gpx'), 'w') as f:
        f.write(gpx('Shore', [shore]))
    path = os.path.join(work, name + '.gpx')
    with open(path, 'w') as f:
        f.write(gpx(name, segs))
    return path, sum(len(s) for s in segs)


def true_rms(tif):
    xyz = subprocess.run(['gdal_translate', '-q', '-b', '1', '-of', 'XYZ', tif, '/vsistdout/'],
                         check=True, capture_output=True, text=True).stdout
    sum2, n = 0.0, 0
    for line in xyz.splitlines():
        lon, lat, z = map(float, line.split())
        if math.isnan(z) or z < -1e30 or z == -9999:
            continue
        x, y = (lon - LON0) * KX, (lat - LAT0) * KY
        if shape(x, y) <= 0:
            continue
        d = z * 100 - bottom(x, y)
        sum2 += d * d
        n += 1
    return math.sqrt(sum2 / n) if n else float('nan'), n


def chart(batch, work, name, path, cell, options):
    tif = os.path.join(work, name + '.tif')
    run = subprocess.run([batch, 'chart', os.path.join(work, 'shore.gpx'), path, '--cell', cell,
                          '--geotiff', tif] + options, capture_output=True, text=True)
    if run.returncode != 0:
        sys.exit(run.stderr)
    return json.loads(run.stdout), true_rms(tif)[0]


def tuned_table(batch, work, cell, lakes):
    # The tuned chart's true error against the best true error of the settings it tried
    # (every method and tension, with 0, 2, 6 and 10 smoothing passes, on the same nodes).
    print('| lake | tuned setting | its cross-validated RMS cm | its true RMS cm | '
          'best true RMS of those tried cm (setting) |')
    print('|---|---|---|---|---|')
    for name, segs in lakes:
        path, _ = write_lake(work, name, segs)
        summary, tuned_true = chart(batch, work, name, path, cell, ['--tune'])
        t = summary['tuned']
        families = {}
        for r in t['tried']:
            if r['smoothing'] in (0, 2, 6, 10):
                families[(r['method'], r['style'], r['tension'], r['nodeStep'], r['smoothing'])] = r
        best = (float('inf'), '')
        for (method, style, tension, step, smoothing) in families:
            options = ['--method', method, '--smoothing', str(smoothing)]
            options += ['--style', str(style)] if method == 'shepard' else []
            options += ['--tension', str(tension), '--node-step', str(step)] if method == 'spline' else []
            _, rms = chart(batch, work, name, path, cell, options)
            best = min(best, (rms, ' '.join(options)))
        setting = '%s style %d tension %g nodes %d smoothing %d' % (
            t['method'], t['style'], t['tension'], t['nodeStep'], t['smoothing'])
        print('| %s | %s | %.1f | %.1f | %.1f (%s) |' % (name, setting, t['rmsCm'], tuned_true,
                                                       best[0], best[1]))


def main():
    args = sys.argv[1:]
    extra = args[args.index('--') + 1:] if '--' in args else []
    args = args[:args.index('--')] if '--' in args else args
    cell = '5'
    if '--cell' in args:
        cell = args[args.index('--cell') + 1]
        del args[args.index('--cell'):args.index('--cell') + 2]
    tune = '--tune' in args
    args = [a for a in args if a != '--tune']
    batch = args[0]
    work = args[1] if len(args) > 1 else '/tmp/chart-error'
    os.makedirs(work, exist_ok=True)
    rng = random.Random(11)
    lakes = [('dense', transects(rng, 25, 1.5)), ('sparse', transects(rng, 70, 3.0)),
             ('wandering', wandering(rng, 15000, 2.0))]
    if tune:
        tuned_table(batch, work, cell, lakes)
        return
    settings = [['--style', '5', '--smoothing', '6'], ['--style', '3', '--smoothing', '6'],
                ['--style', '8', '--smoothing', '0'], ['--style', '5', '--smoothing', '10'],
                ['--method', 'spline', '--smoothing', '0'],
                ['--method', 'spline', '--tension', '0.25', '--smoothing', '0'],
                ['--method', 'spline', '--tension', '0.5', '--smoothing', '0'],
                ['--method', 'triangulation', '--smoothing', '0']]
    print('| lake | soundings | settings | cross-validated RMS cm | over the cells cm | '
          'true RMS cm | cells |')
    print('|---|---|---|---|---|---|---|')
    for name, segs in lakes:
        path, count = write_lake(work, name, segs)
        for s in settings:
            summary, rms = chart(batch, work, name, path, cell,
                                 ['--cross-validate'] + s + extra)
            cv = summary['crossValidation']
            print('| %s | %d | %s | %.1f | %.1f | %.1f | %d |' % (
                name, count, ' '.join(s + extra), cv['rmsCm'], cv['chartRmsCm'], rms,
                summary['chartedCells']))


if __name__ == '__main__':
    main()
