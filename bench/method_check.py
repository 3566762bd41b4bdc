#!/usr/bin/env python3
# The chart's splines and triangulation against the tools they come from: a synthetic lake's
# soundings (no shoreline, the whole frame charted, no smoothing) charted by the batch tool
# with --method triangulation and --method spline, and by gdal_grid -a linear and GMT's
# blockmedian + surface on the same cells (positions in cell units, as the chart grids them).
# Prints the largest difference where both have a depth, in millimetres.
# usage: bench/method_check.py BATCH [WORKDIR]
import json, math, os, struct, subprocess, sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import chart_error as lake  # noqa: E402


def f32(v):
    return struct.unpack('f', struct.pack('f', v))[0]


def geotiff(path):
    info = json.loads(subprocess.run(['gdalinfo', '-json', path], check=True,
                                     capture_output=True, text=True).stdout)
    w, h = info['size']
    xyz = subprocess.run(['gdal_translate', '-q', '-b', '1', '-of', 'XYZ', path, '/vsistdout/'],
                         check=True, capture_output=True, text=True).stdout.split()
    values = [float(v) for v in xyz[2::3]]  # row by row from the north
    return info['geoTransform'], w, h, values


def cell_samples(gt, w, h, cell, soundings):
    rows = []
    for x, y, d in soundings:
        lat, lon = (float('%.8f' % v) for v in lake.ll(x, y))  # as the GPX holds them
        # As the chart places them: metres from the centre of the cell west of column 0 and
        # of the row south of the last, held in a float (the GeoTIFF's corners lie half a
        # cell out from the centres).
        east = f32(((lon - gt[0]) / gt[1] - 0.5) * cell)
        north = f32((lat - (gt[3] + (h + 0.5) * gt[5])) / -gt[5] * cell)
        rows.append((east / cell, north / cell, f32(float('%.1f' % d))))  # as the GPX holds it
    return rows


def compare(ours, theirs, w, h):
    diffs = []
    for i in range(w * h):
        a, b = ours[i], theirs[i]
        if a == -9999 or math.isnan(a) or math.isnan(b) or b == -9999:
            continue
        diffs.append(abs(a * 1000 - b * 10))  # metres and centimetres to mm
    return max(diffs), len(diffs), sum(d > 1 for d in diffs)


def main():
    batch = sys.argv[1]
    work = sys.argv[2] if len(sys.argv) > 2 else '/tmp/method-check'
    os.makedirs(work, exist_ok=True)
    import random
    segs = lake.transects(random.Random(5), 60, 4.0)
    path, count = lake.write_lake(work, 'lake', segs)
    soundings = [p for s in segs for p in s]
    cell = 5.0
    csv = os.path.join(work, 'cells.csv')
    for method in ['triangulation', 'spline']:
        tif = os.path.join(work, method + '.tif')
        subprocess.run([batch, 'chart', path, '--cell', str(cell), '--method', method,
                        '--extent', 'lake', '--smoothing', '0', '--geotiff', tif],
                       check=True, capture_output=True)
        gt, w, h, ours = geotiff(tif)
        with open(csv, 'w') as f:
            f.write('x,y,z\n')
            for x, y, z in cell_samples(gt, w, h, cell, soundings):
                f.write('%.17g,%.17g,%.9g\n' % (x, y, z))
        out = os.path.join(work, method + '-ref.tif')
        if method == 'triangulation':
            vrt = os.path.join(work, 'cells.vrt')
            with open(vrt, 'w') as f:
                f.write('<OGRVRTDataSource><OGRVRTLayer name="cells"><SrcDataSource>%s'
                        '</SrcDataSource><GeometryType>wkbPoint</GeometryType>'
                        '<GeometryField encoding="PointFromColumns" x="x" y="y" z="z"/>'
                        '</OGRVRTLayer></OGRVRTDataSource>' % csv)
            subprocess.run(['gdal_grid', '-q', '-a', 'linear:radius=0:nodata=nan', '-txe', '-0.5',
                            str(w - 0.5), '-tye', str(h + 0.5), '0.5', '-outsize', str(w), str(h),
                            '-ot', 'Float32', '-l', 'cells', vrt, out], check=True)
        else:
            region = '-R0/%d/1/%d' % (w - 1, h)
            blocks = os.path.join(work, 'blocks.bin')  # binary: no decimals lost between them
            with open(blocks, 'w') as f:
                subprocess.run(['gmt', 'blockmedian', csv, '-hi1', region, '-I1', '-bo3d'],
                               check=True, stdout=f, cwd=work)
            nc = os.path.join(work, 'surface.nc')
            subprocess.run(['gmt', 'surface', blocks, '-bi3d', region, '-I1', '-T0', '-G' + nc],
                           check=True, cwd=work)
        if method == 'triangulation':
            _, _, _, theirs = geotiff(out)
        else:  # GMT's own grid, node by node: row y in cell units is the raster's row h - y
            theirs = [float('nan')] * (w * h)
            xyz = subprocess.run(['gmt', 'grd2xyz', nc], check=True, capture_output=True,
                                 text=True, cwd=work).stdout.split()
            for x, y, z in zip(xyz[0::3], xyz[1::3], xyz[2::3]):
                theirs[(h - round(float(y))) * w + round(float(x))] = float(z)
        worst, both, beyond = compare(ours, theirs, w, h)
        print('%-13s %d soundings, %d x %d cells, %d compared: largest difference %.4f mm, '
              '%d cells beyond 1 mm' % (method, count, w, h, both, worst, beyond))


if __name__ == '__main__':
    main()
