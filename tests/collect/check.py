#!/usr/bin/env python3
"""A second, independent reading of what collect writes, for its tests.

It reads the solver's own files with regular expressions of its own, the CSV files with
Python's csv module, and recomputes every figure: the statistics line with the solver's
single-precision sum (emulated with struct), the summary table's entries, and the points
of each plot. Prints what disagrees and exits 1; exits 0 when everything agrees.

  check.py results FOLDER [OUT]               results.csv and summary.csv against the cells
  check.py table OUT ROWS COLUMNS             summary.md against results.csv (ROWS, COLUMNS: a,b)
  check.py plots OUT                          plots/*.dat, the fitted slopes, PNG and SVG files
  check.py batch DIR SET PCTNEG DLEXTRA RATE [OUT]   results.csv of a batch run by hand
"""
import csv
import math
import os
import re
import shlex
import struct
import sys
import xml.etree.ElementTree as ET

problems = []


def problem(text):
    problems.append(text)


def f32(x):
    return struct.unpack('f', struct.pack('f', x))[0]


SOLVED = re.compile(r'^\s*(-?\d+)\s+(\d+)\s+(-?\d+\.\d\d)\s+(\d+\.\d{4})$')
FAILED = re.compile(r'^\s*(-?\d+)    (problem not found|too many activities|invalid instance: |no feasible schedule: )(.*)$')
STATS = re.compile(r'^ Average computation time \(seconds\)    :\s*(\S+)  \(standard deviation :\s*(\S+)\)$')
STATUS = {'problem not found': 'not found', 'too many activities': 'too many activities',
          'invalid instance: ': 'invalid instance', 'no feasible schedule: ': 'no feasible schedule'}


def read_output(path):
    """Records (instance, status, passes, npv, seconds, reason) and the statistics figures."""
    with open(path) as f:
        text = f.read()
    records, stats = [], None
    for line in text.split('\n'):
        if not line.strip():
            continue
        m = STATS.match(line)
        if m:
            stats = (m.group(1), m.group(2))
            continue
        m = SOLVED.match(line)
        if m:
            records.append((int(m.group(1)), 'optimal', m.group(2), m.group(3), m.group(4), ''))
            continue
        m = FAILED.match(line)
        if m:
            records.append((int(m.group(1)), STATUS[m.group(2)], '', '', '', m.group(3)))
            continue
        records.append(None)  # a line no solver writes
    return records, stats


def solver_stats(times):
    """The statistics line's figures as the solver computes them: float sum, double squares."""
    total, squares, n = 0.0, 0.0, 0
    for t in times:
        e = f32(float(t))
        total = f32(total + e)
        squares = squares + e * e
        n += 1
    avg = f32(total / n) if n > 0 else 0.0
    spread = max(n * squares - total * total, 0.0)
    sd = math.sqrt(spread / (n * (n - 1))) if n > 1 else 0.0
    return '%.3f' % avg, '%.3f' % sd


def read_network(path):
    """(activities, arcs) of an instance file, or None."""
    try:
        with open(path) as f:
            t = [int(x) for x in f.read().split()]
        n, k = t[0], t[1]
        p, arcs = 2 + k, 0
        for _ in range(n):
            p += 1 + k
            s = t[p]
            p += 1
            for _ in range(s):
                if not 1 <= t[p] <= n:
                    return None  # not a network: a successor outside 1..N
                typ, kind = t[p + 1], t[p + 2]
                arcs += typ in (1, 2) and 1 <= kind <= 4
                p += 4
        return n - 2, arcs
    except (OSError, ValueError, IndexError):
        return None


def degenerate_lines(path):
    if not os.path.isfile(path):
        return None
    found = set()
    with open(path) as f:
        for line in f:
            m = re.match(r'^maxnpv: D(-?\d+): degenerate mode', line)
            if m:
                found.add(int(m.group(1)))
    return found


def read_csv(path):
    with open(path, newline='') as f:
        rows = list(csv.DictReader(f))
    with open(path, 'rb') as f:
        raw = f.read()
    if raw and not raw.endswith(b'\r\n'):
        problem(path + ': lines do not end with CR LF')
    return rows


CELL = re.compile(r'^p(-?\d+)-d(-?\d+)-r(.+)$')


def runs_of(folder):
    """Every complete run of a results folder: (set, pctneg, dlextra, rate, part, dir)."""
    cells = []
    root = os.path.join(folder, 'cells')
    for s in sorted(os.listdir(root)):
        for c in sorted(os.listdir(os.path.join(root, s))):
            m = CELL.match(c)
            path = os.path.join(root, s, c)
            if not m or not os.path.isdir(path):
                continue
            parts = sorted((d for d in os.listdir(path) if re.match(r'^part-\d+-\d+$', d)),
                           key=lambda d: int(d.split('-')[1]))
            dirs = [(d[len('part-'):], os.path.join(path, d)) for d in parts] or [('', path)]
            complete = all(os.path.exists(os.path.join(d, 'done')) and
                           read_output(os.path.join(d, 'output.txt'))[1] is not None for _, d in dirs)
            if complete:
                cells.append((s, int(m.group(1)), int(m.group(2)), m.group(3), dirs))
    return cells


def check_rows(rows, runs):
    """Every record of every run appears once in rows, with the same values."""
    seen = {}
    for r in rows:
        key = (r['set'], r['pctneg'], r['dlextra'], r['rate'], r['part'], r['instance'])
        if key in seen:
            problem('results.csv: row twice: %s' % (key,))
        seen[key] = r
    expected = 0
    for s, pctneg, dlextra, rate, dirs in runs:
        for part, d in dirs:
            records, _ = read_output(os.path.join(d, 'output.txt'))
            degenerate = degenerate_lines(os.path.join(d, 'stderr.txt'))
            for rec in records:
                if rec is None:
                    problem(d + ': a line no solver writes')
                    continue
                expected += 1
                number, status, passes, npv, seconds, reason = rec
                key = (s, str(pctneg), str(dlextra), rate, part, str(number))
                r = seen.get(key)
                if r is None:
                    problem('results.csv: no row for %s' % (key,))
                    continue
                want = {'status': status, 'passes': passes, 'npv': npv, 'cpu_seconds': seconds, 'reason': reason,
                        'direction': 'forward' if pctneg <= 50 else 'backward'}
                if degenerate is not None:
                    want['degenerate'] = 'yes' if number in degenerate else 'no'
                net = read_network(os.path.join(d, 'D%d.gpr' % number))
                want['activities'] = str(net[0]) if net else ''
                want['arcs'] = str(net[1]) if net else ''
                for k, v in want.items():
                    if r[k] != v:
                        problem('results.csv %s: %s is %r, the files say %r' % (key, k, r[k], v))
    if expected != len(rows):
        problem('results.csv holds %d rows for %d records' % (len(rows), expected))


def check_summary(summary, runs):
    index = {(r['set'], r['pctneg'], r['dlextra'], r['rate'], r['part']): r for r in summary}
    wanted = 0
    for s, pctneg, dlextra, rate, dirs in runs:
        groups = [('', dirs)] + ([(part, [(part, d)]) for part, d in dirs] if len(dirs) > 1 else [])
        for label, members in groups:
            wanted += 1
            key = (s, str(pctneg), str(dlextra), rate, label)
            r = index.get(key)
            if r is None:
                problem('summary.csv: no row for %s' % (key,))
                continue
            records, lines = [], []
            for _, d in members:
                recs, stats = read_output(os.path.join(d, 'output.txt'))
                records += recs
                lines.append(stats)
            solved = [x for x in records if x[1] == 'optimal']
            figures = lines[0] if len(members) == 1 else solver_stats([x[4] for x in solved])
            if (r['cpu_mean'], r['cpu_stdev']) != figures:
                problem('summary.csv %s: cpu %s (%s), expected %s (%s)' % (key, r['cpu_mean'], r['cpu_stdev'], *figures))
            if len(members) == 1 and solver_stats([x[4] for x in solved]) != lines[0]:
                # The records print four decimals of the time: recomputing from them may miss by
                # a last digit; say so, it is not a fault of collect.
                print('note: %s: the records recompute to %s (%s), the line says %s (%s)' %
                      ((key,) + solver_stats([x[4] for x in solved]) + lines[0]))
            want = {'instances': str(len(records)), 'solved': str(len(solved)),
                    'not_found': str(sum(x[1] == 'not found' for x in records)),
                    'too_many_activities': str(sum(x[1] == 'too many activities' for x in records)),
                    'invalid_instance': str(sum(x[1] == 'invalid instance' for x in records)),
                    'no_feasible_schedule': str(sum(x[1] == 'no feasible schedule' for x in records)),
                    'passes_mean': '%.2f' % (sum(int(x[2]) for x in solved) / len(solved)) if solved else '',
                    'passes_max': str(max(int(x[2]) for x in solved)) if solved else '',
                    'npv_mean': '%.2f' % (sum(float(x[3]) for x in solved) / len(solved)) if solved else ''}
            degen = 0
            for _, d in members:
                found = degenerate_lines(os.path.join(d, 'stderr.txt'))
                if found is None:
                    degen = None
                    break
                degen += sum(1 for x in read_output(os.path.join(d, 'output.txt'))[0] if x and x[0] in found)
            want['degenerate'] = '' if degen is None else str(degen)
            for k, v in want.items():
                if r[k] != v:
                    problem('summary.csv %s: %s is %r, expected %r' % (key, k, r[k], v))
    if wanted != len(summary):
        problem('summary.csv holds %d rows, expected %d' % (len(summary), wanted))


def check_table(out, rows_f, cols_f):
    results = read_csv(os.path.join(out, 'results.csv'))
    with open(os.path.join(out, 'summary.md')) as f:
        lines = [ln for ln in f.read().split('\n') if ln.startswith('|')]
    split = lambda ln: [c.strip().replace('\\_', '_') for c in ln.strip().strip('|').split('|')]
    header, body = split(lines[0]), [split(ln) for ln in lines[2:]]
    if header[:len(rows_f)] != rows_f:
        problem('summary.md: row factors %r, expected %r' % (header[:len(rows_f)], rows_f))
    groups = header[len(rows_f)::3]
    if (len(header) - len(rows_f)) % 3:
        problem('summary.md: columns do not come in threes')
    # The runs (cell and part) and the statistics lines of a results folder.
    folder = os.path.dirname(os.path.join(out, 'results.csv'))
    lines_of = {}
    for s, pctneg, dlextra, rate, dirs in runs_of(folder):
        for part, d in dirs:
            lines_of[(s, str(pctneg), str(dlextra), rate, part)] = read_output(os.path.join(d, 'output.txt'))[1]
    entries = 0
    for cells in body:
        if len(cells) != len(header):
            problem('summary.md: a row of %d cells under %d headers' % (len(cells), len(header)))
            continue
        for g, label in enumerate(groups):
            colvals = label.split(': ')[0]
            member = [r for r in results if all(r[f] == v for f, v in zip(rows_f, cells[:len(rows_f)]))
                      and (colvals == 'all' or all(r[f] == v for f, v in
                                                   (x.split(' ', 1) for x in colvals.split(', '))))]
            got = cells[len(rows_f) + 3 * g: len(rows_f) + 3 * g + 3]
            if not member:
                if got != ['–'] * 3:
                    problem('summary.md: %r has no instances but shows %r' % (cells[:len(rows_f)] + [label], got))
                continue
            entries += 1
            solved = [r for r in member if r['status'] == 'optimal']
            runs = {(r['set'], r['pctneg'], r['dlextra'], r['rate'], r['part']) for r in member}
            if not solved:
                want = ['–'] * 3
            else:
                figures = lines_of[runs.pop()] if len(runs) == 1 else solver_stats([r['cpu_seconds'] for r in solved])
                want = [figures[0], figures[1], '%.2f' % (sum(int(r['passes']) for r in solved) / len(solved))]
            if got != want:
                problem('summary.md %r / %s: %r, expected %r' % (cells[:len(rows_f)], label, got, want))
    if entries == 0:
        problem('summary.md: no entry checked')


def points(path):
    with open(path) as f:
        return [shlex.split(ln) for ln in f if ln.strip() and not ln.startswith('#')]


def header_zeros(path):
    with open(path) as f:
        for ln in f:
            m = re.match(r'^# (\d+) solved instances print a time of 0.0000', ln)
            if m:
                return int(m.group(1))
    return None


def close(a, b):
    return math.isclose(float(a), float(b), rel_tol=1e-8, abs_tol=1e-12)


def same_points(name, got, want):
    if len(got) != len(want):
        problem('%s: %d points, results.csv gives %d' % (name, len(got), len(want)))
        return
    for g, w in zip(got, want):
        if len(g) != len(w) or any(not (x == y or (re.match(r'^-?[\d.e+-]+$', str(y)) and close(x, y)))
                                   for x, y in zip(g, w)):
            problem('%s: point %r, results.csv gives %r' % (name, g, w))
            return


def check_plots(out):
    rows = read_csv(os.path.join(out, 'results.csv'))
    plots = os.path.join(out, 'plots')
    solved = [r for r in rows if r['status'] == 'optimal']
    direction = lambda r: r['direction']

    # CPU time against activities, and the means per cell and size the slope is fitted on.
    withnet = [r for r in solved if r['activities'] != '']
    want, groups, order = [], {}, []
    for r in withnet:
        if float(r['cpu_seconds']) > 0:
            want.append([direction(r), r['activities'], r['cpu_seconds']])
        key = (r['set'], r['pctneg'], r['dlextra'], r['rate'], int(r['activities']))
        if key not in groups:
            groups[key] = [0.0, 0, direction(r)]
            order.append(key)
        groups[key][0] += float(r['cpu_seconds'])
        groups[key][1] += 1
    fits = {'forward': [], 'backward': []}
    for key in order:
        total, count, d = groups[key]
        if total / count > 0:
            want.append([d + '-mean', str(key[4]), repr(total / count), str(count)])
            fits[d].append((key[4], total / count))
    name = os.path.join(plots, 'cpu-activities.dat')
    zeros = sum(1 for r in withnet if float(r['cpu_seconds']) == 0)
    if header_zeros(name) != zeros:
        problem('%s: says %s left off, results.csv has %d' % (name, header_zeros(name), zeros))
    with open(name) as f:
        header = f.read()
    with open(os.path.join(plots, 'cpu-activities.gp')) as f:
        script = f.read()
    for d, pts in fits.items():
        if len({x for x, _ in pts}) < 2:
            if ('%s fit' % d) in script or any(pt[0] == d + '-fit' for pt in points(name)):
                problem('cpu-activities: a %s fit without two network sizes' % d)
            continue
        lx = [math.log(x) for x, _ in pts]
        ly = [math.log(y) for _, y in pts]
        mx, my = sum(lx) / len(lx), sum(ly) / len(ly)
        slope = sum((a - mx) * (b - my) for a, b in zip(lx, ly)) / sum((a - mx) ** 2 for a in lx)
        intercept = my - slope * mx
        if ("%s fit: slope %.2f'" % (d, slope)) not in script:
            problem('cpu-activities.gp: no %s slope %.2f in the legend' % (d, slope))
        m = re.search(r'# %s fit: CPU seconds = exp\((\S+)\) \* activities\^(\S+)' % d, header)
        if not m or not math.isclose(float(m.group(2)), slope, rel_tol=1e-7) or \
                not math.isclose(float(m.group(1)), intercept, rel_tol=1e-7, abs_tol=1e-9):
            problem('cpu-activities.dat: the %s fit is not the least-squares fit' % d)
        for x in (min(x for x, _ in pts), max(x for x, _ in pts)):
            want.append([d + '-fit', str(x), repr(math.exp(intercept) * x ** slope)])
    same_points(name, points(name), want)
    if zeros and ('%d instance' % zeros) not in script:
        problem('cpu-activities.gp: the title does not count the %d instances left off' % zeros)

    # Passes against pctneg.
    sets, want, means = [], [], {}
    for r in solved:
        if r['set'] not in sets:
            sets.append(r['set'])
        sid = sets.index(r['set']) + 1
        want.append(['instance', str(sid), r['pctneg'], r['passes']])
        means.setdefault((sid, int(r['pctneg'])), []).append(int(r['passes']))
    for (sid, p) in sorted(means):
        v = means[(sid, p)]
        want.append(['mean', str(sid), str(p), repr(sum(v) / len(v))])
    name = os.path.join(plots, 'passes-pctneg.dat')
    same_points(name, points(name), want)

    # CPU time against order strength.
    want = [[direction(r), r['order_strength'], r['cpu_seconds']] for r in withnet if float(r['cpu_seconds']) > 0]
    name = os.path.join(plots, 'cpu-orderstrength.dat')
    same_points(name, points(name), want)

    # The box plot's points: cell numbers and times; every cell named in the header.
    oneset = len({r['set'] for r in rows}) == 1
    cells, want = [], []
    for r in rows:
        label = ('' if oneset else r['set'] + ' ') + 'p%s d%s r%s' % (r['pctneg'], r['dlextra'], r['rate'])
        if not cells or cells[-1] != label:
            cells.append(label)
        if r['status'] == 'optimal' and float(r['cpu_seconds']) > 0:
            want.append([str(len(cells)), r['cpu_seconds']])
    name = os.path.join(plots, 'cpu-cells.dat')
    same_points(name, points(name), want)
    with open(name) as f:
        listed = re.findall(r'^# cell (\d+): (.*)$', f.read(), re.M)
    if listed != [(str(i + 1), c) for i, c in enumerate(cells)]:
        problem('%s: the cells listed are not those of results.csv' % name)

    for base in ('cpu-activities', 'passes-pctneg', 'cpu-orderstrength', 'cpu-cells'):
        png = os.path.join(plots, base + '.png')
        with open(png, 'rb') as f:
            head = f.read(24)
        if head[:8] != b'\x89PNG\r\n\x1a\n' or head[12:16] != b'IHDR':
            problem(png + ': not a PNG file')
        elif struct.unpack('>II', head[16:24]) != (1600, 1200):
            problem(png + ': %dx%d, not 1600x1200' % struct.unpack('>II', head[16:24]))
        svg = os.path.join(plots, base + '.svg')
        try:
            root = ET.parse(svg).getroot()
            if not root.tag.endswith('svg') or len(list(root.iter())) < 20:
                problem(svg + ': not an SVG drawing')
        except (ET.ParseError, OSError) as e:
            problem(svg + ': does not parse as XML: %s' % e)
        if not os.path.isfile(os.path.join(plots, base + '.gp')):
            problem(base + '.gp is missing')


def main(argv):
    what = argv[1]
    if what == 'results':
        folder = argv[2]
        out = argv[3] if len(argv) > 3 else folder
        runs = runs_of(folder)
        check_rows(read_csv(os.path.join(out, 'results.csv')), runs)
        check_summary(read_csv(os.path.join(out, 'summary.csv')), runs)
    elif what == 'table':
        check_table(argv[2], argv[3].split(','), argv[4].split(',') if argv[4] else [])
    elif what == 'plots':
        check_plots(argv[2])
    elif what == 'batch':
        folder, s, pctneg, dlextra, rate = argv[2:7]
        out = argv[7] if len(argv) > 7 else folder
        runs = [(s, int(pctneg), int(dlextra), rate, [('', folder)])]
        check_rows(read_csv(os.path.join(out, 'results.csv')), runs)
        check_summary(read_csv(os.path.join(out, 'summary.csv')), runs)
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
