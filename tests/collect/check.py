#!/usr/bin/env python3
"""A second, independent reading of what collect writes, for its tests.

It reads the solver's own files with regular expressions of its own, the CSV files with
Python's csv module, and recomputes every figure: the statistics line with the solver's
single-precision sum (emulated with struct), the summary table's entries, and the points
of each plot. Prints what disagrees and exits 1; exits 0 when everything agrees.

  check.py results FOLDER [OUT]               results.csv, summary.csv, provenance.csv against the cells
  check.py table OUT ROWS COLUMNS [UNITS]     summary.md against results.csv (ROWS, COLUMNS: a,b)
  check.py plots OUT [UNITS]                  plots/*.dat, the fitted slopes, PNG, SVG and PDF files
  check.py batch DIR SET PCTNEG DLEXTRA RATE [OUT]   results.csv of a batch run by hand
"""
import csv
import functools
import datetime
import hashlib
import math
import os
import re
import shlex
import struct
import sys
import tomllib
import xml.etree.ElementTree as ET

problems = []


def problem(text):
    problems.append(text)


def f32(x):
    return struct.unpack('f', struct.pack('f', x))[0]


SOLVED = re.compile(r'^\s*(-?\d+)\s+(\d+)\s+(-?\d+\.\d\d)\s+(\d+\.\d{4})$')
FAILED = re.compile(r'^\s*(-?\d+)    (problem not found|too many activities|invalid instance: |no feasible schedule: )(.*)$')
LIMIT = re.compile(r'^\s*(-?\d+)    time limit (\S+) s$')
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
        m = LIMIT.match(line)
        if m:
            records.append((int(m.group(1)), 'time limit', '', '', '',
                            'the search reached its limit of %s s of CPU time' % m.group(2)))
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


@functools.lru_cache(maxsize=None)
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


def read_toml(path):
    try:
        with open(path, 'rb') as f:
            return tomllib.load(f)
    except (OSError, tomllib.TOMLDecodeError):
        return None


def stopped_at(d, records):
    """For a run its time bound (or memory limit) stopped: the instance in progress and its
    status; None for any other run."""
    failed = os.path.join(d, 'failed')
    if os.path.exists(os.path.join(d, 'done')) or not os.path.isfile(failed):
        return None
    with open(failed) as f:
        reason = f.read().strip()
    prov = read_toml(os.path.join(d, 'provenance.toml')) or {}
    bound = reason.startswith('the solver ran longer than the time bound')
    if 'stopped_at' not in prov and not bound:
        return None
    status = 'memory limit' if 'memory' in reason and not bound else 'timeout'
    return status


def runs_of(folder):
    """Every run of a results folder that collect takes: (set, pctneg, dlextra, rate, dirs),
    dirs a list of (part, dir)."""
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
            dirs = [(d[len('part-'):], os.path.join(path, d)) for d in parts] or [('whole', path)]
            complete = True
            for _, d in dirs:
                records, stats = read_output(os.path.join(d, 'output.txt'))
                if os.path.exists(os.path.join(d, 'done')):
                    complete = complete and stats is not None
                else:
                    complete = complete and stopped_at(d, records) is not None and None not in records
            if complete:
                cells.append((s, int(m.group(1)), int(m.group(2)), m.group(3), dirs))
    return cells


def answers_of(d):
    with open(os.path.join(d, 'answers.txt')) as f:
        t = f.read().split()
    return int(t[0]), int(t[1])


def all_records(d, first=None, last=None):
    """The records collect takes of a run: output.txt's, and for a stopped run the instance
    in progress and those not run."""
    records, stats = read_output(os.path.join(d, 'output.txt'))
    status = stopped_at(d, records)
    if status is not None and stats is None:
        if first is None:
            first, last = answers_of(d)
        nxt = first + len(records)
        for k in range(nxt, last + 1):
            records.append((k, status if k == nxt else 'not run', '', '', '',
                            'in progress when the run\'s %s stopped it' % ('memory limit' if status == 'memory limit'
                                                                             else 'time bound') if k == nxt else ''))
    return records, stats


def fine_times(d):
    """instance -> (cpu_ns, repeats, cpu_ns_median) of the run's instances.csv, or {}."""
    path = os.path.join(d, 'instances.csv')
    if not os.path.isfile(path):
        return {}
    with open(path, newline='') as f:
        return {int(r['instance']): (r['cpu_ns'], r.get('repeats', '1'), r.get('cpu_ns_median', r['cpu_ns']))
                for r in csv.DictReader(f)}


def digests_of(d):
    path = os.path.join(d, 'instances.sha256')
    if not os.path.isfile(path):
        return None
    found = {}
    with open(path) as f:
        for line in f:
            if line.strip():
                found[line[66:].rstrip('\n')] = line[:64].lower()
    return found


def digest_state(d, number, recorded):
    if recorded is None:
        return ''
    name = 'D%d.gpr' % number
    path = os.path.join(d, name)
    exists = os.path.isfile(path)
    if name not in recorded:
        return 'added' if exists else ''
    if not exists:
        return 'missing'
    with open(path, 'rb') as f:
        return 'same' if hashlib.sha256(f.read()).hexdigest() == recorded[name] else 'changed'


def manifest_of(d, number):
    """The generator's keys for the set the run's instance files lie in."""
    path = os.path.join(d, 'D%d.gpr' % number)
    if not os.path.isfile(path):
        return None
    m = read_toml(os.path.join(os.path.dirname(os.path.realpath(path)), 'manifest.toml'))
    if m is None:
        return None
    flat = {}
    def walk(prefix, table):
        for k, v in table.items():
            if isinstance(v, dict):
                walk(prefix + k + '_', v)
            else:
                flat[prefix + k] = toml_text(v)
    walk('', m)
    return flat


def unsafe(text):
    """Text that a spreadsheet would take for a formula, or with a control character."""
    if any(ord(c) < 0x20 or ord(c) == 0x7f for c in text):
        return True
    if text[:1] in ('=', '+', '@'):
        return True
    if text[:1] == '-':
        # a number, or a range of numbers such as '-5..10', names nothing a formula could call
        return any(c not in '0123456789.+-eE' for c in text)
    return False


def toml_text(v):
    if isinstance(v, bool):
        return 'true' if v else 'false'
    if isinstance(v, list):
        return ','.join(toml_text(x) for x in v)
    return str(v)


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
            records, _ = all_records(d)
            degenerate = degenerate_lines(os.path.join(d, 'stderr.txt'))
            fine = fine_times(d)
            recorded = digests_of(d)
            prov = read_toml(os.path.join(d, 'provenance.toml')) or {}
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
                state = digest_state(d, number, recorded)
                want['digest'] = state
                net = read_network(os.path.join(d, 'D%d.gpr' % number)) if state in ('', 'same') else None
                want['activities'] = str(net[0]) if net else ''
                want['arcs'] = str(net[1]) if net else ''
                times = fine.get(number, ('', '', '')) if status == 'optimal' else ('', '', '')
                want['cpu_ns'], want['repeats'], want['cpu_ns_median'] = times
                want['peak_memory_kib'] = str(prov['peak_memory_kib']) if 'peak_memory_kib' in prov else ''
                for k, v in want.items():
                    if r[k] != v:
                        problem('results.csv %s: %s is %r, the files say %r' % (key, k, r[k], v))
                # The set's manifest: every key a gen_ column, the same for every instance of the run.
                gen = None
                for n2 in [x[0] for x in records if x]:
                    gen = manifest_of(d, n2)
                    if gen is not None or os.path.isfile(os.path.join(d, 'D%d.gpr' % n2)):
                        break
                for k, v in (gen or {}).items():
                    if r.get('gen_' + k) != v:
                        problem('results.csv %s: gen_%s is %r, the manifest says %r' % (key, k, r.get('gen_' + k), v))
                for k in r:
                    if k.startswith('gen_') and k[4:] not in (gen or {}) and r[k] != '':
                        problem('results.csv %s: %s is %r without a manifest key' % (key, k, r[k]))
    if expected != len(rows):
        problem('results.csv holds %d rows for %d records' % (len(rows), expected))


def best_time(rec, fine):
    """(seconds, fine) of a solved record: the median of instances.csv, else the record's."""
    if rec[0] in fine:
        return int(fine[rec[0]][2]) / 1e9, True
    return float(rec[4]), False


def time_figures(pairs):
    """Mean, sample standard deviation and median of [(seconds, fine)], and the coarse flag."""
    v = [t for t, _ in pairs]
    n = len(v)
    if n == 0:
        return None
    mean = sum(v) / n
    sd = math.sqrt(sum((t - mean) ** 2 for t in v) / (n - 1)) if n > 1 else 0.0
    w = sorted(v)
    median = w[n // 2] if n % 2 else (w[n // 2 - 1] + w[n // 2]) / 2
    coarse = 2 * sum(1 for t, f in pairs if not f and t < 1e-4) > n
    return mean, sd, median, coarse


def check_summary(summary, runs):
    index = {(r['set'], r['pctneg'], r['dlextra'], r['rate'], r['part'], r['level']): r for r in summary}
    wanted = 0
    for s, pctneg, dlextra, rate, dirs in runs:
        groups = [('whole', 'cell', dirs)] + ([(part, 'part', [(part, d)]) for part, d in dirs] if len(dirs) > 1 else [])
        for label, level, members in groups:
            wanted += 1
            key = (s, str(pctneg), str(dlextra), rate, label, level)
            r = index.get(key)
            if r is None:
                problem('summary.csv: no row for %s' % (key,))
                continue
            records, lines, pairs = [], [], []
            for _, d in members:
                recs, stats = all_records(d)
                fine = fine_times(d)
                records += recs
                lines.append(stats)
                pairs += [best_time(x, fine) for x in recs if x[1] == 'optimal']
            solved = [x for x in records if x[1] == 'optimal']
            figures = lines[0] if len(members) == 1 and lines[0] else solver_stats([x[4] for x in solved])
            if (r['cpu_mean'], r['cpu_stdev']) != figures:
                problem('summary.csv %s: cpu %s (%s), expected %s (%s)' % (key, r['cpu_mean'], r['cpu_stdev'], *figures))
            if len(members) == 1 and lines[0] and solver_stats([x[4] for x in solved]) != lines[0]:
                # The records print four decimals of the time: recomputing from them may miss by
                # a last digit; say so, it is not a fault of collect.
                print('note: %s: the records recompute to %s (%s), the line says %s (%s)' %
                      ((key,) + solver_stats([x[4] for x in solved]) + lines[0]))
            count = lambda st: str(sum(x[1] == st for x in records))
            want = {'instances': str(len(records)), 'solved': str(len(solved)),
                    'not_found': count('not found'), 'too_many_activities': count('too many activities'),
                    'invalid_instance': count('invalid instance'), 'no_feasible_schedule': count('no feasible schedule'),
                    'time_limit': count('time limit'), 'timeout': count('timeout'),
                    'memory_limit': count('memory limit'), 'not_run': count('not run'),
                    'passes_mean': '%.2f' % (sum(int(x[2]) for x in solved) / len(solved)) if solved else '',
                    'passes_max': str(max(int(x[2]) for x in solved)) if solved else '',
                    'npv_mean': '%.2f' % (sum(float(x[3]) for x in solved) / len(solved)) if solved else '',
                    'below_resolution': str(sum(1 for t, _ in pairs if t < 1e-4))}
            tf = time_figures(pairs)
            fines = sum(1 for _, f in pairs if f)
            want['time_source'] = '' if not pairs else 'instances.csv' if fines == len(pairs) else \
                'output.txt' if fines == 0 else 'mixed'
            want['coarse_times'] = 'yes' if tf and tf[3] else 'no'
            for name, i in (('time_mean_ns', 0), ('time_sd_ns', 1), ('time_median_ns', 2)):
                if (tf is None) != (r[name] == '') or (tf and not math.isclose(float(r[name]), tf[i] * 1e9,
                                                                               rel_tol=1e-12, abs_tol=0.051)):
                    problem('summary.csv %s: %s is %r, expected %r' % (key, name, r[name], tf and tf[i] * 1e9))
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


def check_provenance(prov, runs):
    """One row per run, each scalar of its provenance.toml in its column as text."""
    index = {(r['set'], r['pctneg'], r['dlextra'], r['rate'], r['part']): r for r in prov}
    wanted = 0
    for s, pctneg, dlextra, rate, dirs in runs:
        for part, d in dirs:
            wanted += 1
            key = (s, str(pctneg), str(dlextra), rate, part)
            r = index.get(key)
            if r is None:
                problem('provenance.csv: no row for %s' % (key,))
                continue
            first, last = answers_of(d)
            if (r['first'], r['last']) != (str(first), str(last)):
                problem('provenance.csv %s: instances %s..%s, answers.txt %d..%d' % (key, r['first'], r['last'], first, last))
            t = read_toml(os.path.join(d, 'provenance.toml')) or {}
            for k, v in t.items():
                if isinstance(v, (list, dict)) or k in ('set', 'first', 'last', 'pctneg', 'dlextra', 'rate'):
                    continue
                got = r.get(k)
                if isinstance(v, str) and unsafe(v):
                    same = got == ''  # a formula or a control character never reaches the file
                elif hasattr(v, 'isoformat'):
                    same = got is not None and datetime.datetime.fromisoformat(got) == v
                else:
                    same = got == toml_text(v) or (isinstance(v, float) and got is not None and math.isclose(float(got), v))
                if not same:
                    problem('provenance.csv %s: %s is %r, provenance.toml says %r' % (key, k, got, v))
    if wanted != len(prov):
        problem('provenance.csv holds %d rows, expected %d' % (len(prov), wanted))


def significant(v):
    """v with three significant digits, in fixed point, by way of the exponent form."""
    if v == 0:
        return '0'
    mantissa, exponent = ('%.2e' % v).split('e')
    return '%.*f' % (max(0, 2 - int(exponent)), float(mantissa + 'e' + exponent))


UNITS = {'s': 1.0, 'ms': 1e-3, 'µs': 1e-6}


def row_time(r):
    """(seconds, fine) of a solved row of results.csv."""
    if r['cpu_ns_median']:
        return int(r['cpu_ns_median']) / 1e9, True
    return float(r['cpu_seconds']), False


def check_table(out, rows_f, cols_f, units='auto'):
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
    def members(cells, label):
        colvals = label.split(': ')[0]
        return [r for r in results if all(r[f] == v for f, v in zip(rows_f, cells[:len(rows_f)]))
                and (colvals == 'all' or all(r[f] == v for f, v in (x.split(' ', 1) for x in colvals.split(', '))))]
    entries = 0
    for g, label in enumerate(groups):
        # The column's unit: the largest in which its largest mean reaches 1, unless asked.
        means = []
        for cells in body:
            solved = [row_time(r) for r in members(cells, label) if r['status'] == 'optimal']
            if solved:
                means.append(time_figures(solved)[0])
        largest = max(means) if means else 0
        unit = {'s': 's', 'ms': 'ms', 'us': 'µs'}.get(units) or ('s' if largest >= 1 else 'ms' if largest >= 1e-3 else 'µs')
        if not label.endswith('CPU (%s)' % unit) or header[len(rows_f) + 3 * g + 1] != 'sd (%s)' % unit:
            problem('summary.md: column %r is not in %s' % (label, unit))
        for cells in body:
            if len(cells) != len(header):
                problem('summary.md: a row of %d cells under %d headers' % (len(cells), len(header)))
                continue
            member = members(cells, label)
            got = cells[len(rows_f) + 3 * g: len(rows_f) + 3 * g + 3]
            if not member:
                if got != ['–'] * 3:
                    problem('summary.md: %r has no instances but shows %r' % (cells[:len(rows_f)] + [label], got))
                continue
            entries += 1
            solved = [r for r in member if r['status'] == 'optimal']
            if not solved:
                want = ['–'] * 3
            else:
                mean, sd, _, coarse = time_figures([row_time(r) for r in solved])
                want = [significant(mean / UNITS[unit]) + ('†' if coarse else ''), significant(sd / UNITS[unit]),
                        '%.2f' % (sum(int(r['passes']) for r in solved) / len(solved))]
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


def time_unit(rows, units='auto'):
    largest = max([row_time(r)[0] for r in rows if r['status'] == 'optimal'] or [0])
    name = {'s': 's', 'ms': 'ms', 'us': 'µs'}.get(units) or ('s' if largest >= 1 else 'ms' if largest >= 1e-3 else 'µs')
    return name, UNITS[name]


def check_spots(name, got, instances, logx, logy):
    """The points drawn against the instances: each drawn point one of them, the counts
    adding up to them per series, and every instance near a point of its series."""
    drawn = {}
    for g in got:
        drawn.setdefault(g[0], []).append((float(g[1]), float(g[2]), int(g[3])))
    want = {}
    for series, x, y in instances:
        want.setdefault(series, []).append((x, y))
    # Near: within a hundredth of the extent of either axis, all series together.
    fx = lambda v: math.log(v) if logx else v
    fy = lambda v: math.log(v) if logy else v
    xs = [fx(x) for _, x, _ in instances] + [fx(float(g[1])) for g in got]
    ys = [fy(y) for _, _, y in instances] + [fy(float(g[2])) for g in got]
    if not xs:
        return
    tx = 0.01 * max(max(xs) - min(xs), 1e-9) + 1e-9
    ty = 0.01 * max(max(ys) - min(ys), 1e-9) + 1e-9
    for series in set(drawn) | set(want):
        d, w = drawn.get(series, []), want.get(series, [])
        if sum(c for _, _, c in d) != len(w):
            problem('%s: %s: the points count %d instances, results.csv has %d' % (name, series, sum(c for _, _, c in d), len(w)))
            continue
        exact = {(x, y) for x, y in w}
        if any(not any(math.isclose(x, a, rel_tol=1e-8) and math.isclose(y, b, rel_tol=1e-8) for a, b in exact)
               for x, y, _ in d[:200]):
            problem('%s: %s: a point drawn that is no instance' % (name, series))
        for x, y in w[:500]:
            if not any(abs(fx(x) - fx(a)) <= tx and abs(fy(y) - fy(b)) <= ty for a, b, _ in d):
                problem('%s: %s: the instance at %r, %r is near no point drawn' % (name, series, x, y))
                break


def coarse_cells(rows):
    """The cells whose solved times lie mostly below 0.1 ms with no finer ones."""
    pairs = {}
    for r in rows:
        if r['status'] == 'optimal':
            pairs.setdefault((r['set'], r['pctneg'], r['dlextra'], r['rate']), []).append(row_time(r))
    return {k for k, v in pairs.items() if time_figures(v)[3]}


def quantile(v, q):
    h = (len(v) - 1) * q
    lo = math.floor(h)
    return v[-1] if lo + 1 >= len(v) else v[lo] + (h - lo) * (v[lo + 1] - v[lo])


def check_plots(out, units='auto'):
    rows = read_csv(os.path.join(out, 'results.csv'))
    plots = os.path.join(out, 'plots')
    solved = [r for r in rows if r['status'] == 'optimal']
    direction = lambda r: r['direction']
    uname, unit = time_unit(rows, units)
    coarse = coarse_cells(rows)

    # CPU time against activities, and the means per cell and size the slope is fitted on.
    withnet = [r for r in solved if r['activities'] != '']
    instances, means, groups, order = [], [], {}, []
    for r in withnet:
        t = row_time(r)[0] / unit
        if t > 0:
            instances.append((direction(r), int(r['activities']), t))
        key = (r['set'], r['pctneg'], r['dlextra'], r['rate'], int(r['activities']))
        if key not in groups:
            groups[key] = [0.0, 0, direction(r)]
            order.append(key)
        groups[key][0] += t
        groups[key][1] += 1
    fits = {'forward': [], 'backward': []}
    for key in order:
        total, count, d = groups[key]
        if total / count > 0:
            c = key[:4] in coarse
            means.append([d + ('-coarse-mean' if c else '-mean'), str(key[4]), repr(total / count), str(count)])
            if not c:
                fits[d].append((key[4], total / count))
    name = os.path.join(plots, 'cpu-activities.dat')
    zeros = sum(1 for r in withnet if row_time(r)[0] == 0)
    if header_zeros(name) != zeros:
        problem('%s: says %s left off, results.csv has %d' % (name, header_zeros(name), zeros))
    with open(name) as f:
        header = f.read()
    with open(os.path.join(plots, 'cpu-activities.gp')) as f:
        script = f.read()
    if "set ylabel 'CPU time (%s)'" % uname not in script:
        problem('cpu-activities.gp: the time axis is not in %s' % uname)
    fitted = []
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
        n = len({k[:4] for k in order if groups[k][2] == d and k[:4] in coarse})
        said = '' if n == 0 else ' (%d cell%s below 0.1 ms left out)' % (n, '' if n == 1 else 's')
        if ("%s fit: slope %.2f%s'" % (d, slope, said)) not in script:
            problem('cpu-activities.gp: no %s slope %.2f%s in the legend' % (d, slope, said))
        m = re.search(r'# %s fit: CPU \S+ = exp\((\S+)\) \* activities\^(\S+)' % d, header)
        if not m or not math.isclose(float(m.group(2)), slope, rel_tol=1e-7) or \
                not math.isclose(float(m.group(1)), intercept, rel_tol=1e-7, abs_tol=1e-9):
            problem('cpu-activities.dat: the %s fit is not the least-squares fit' % d)
        for x in (min(x for x, _ in pts), max(x for x, _ in pts)):
            fitted.append([d + '-fit', str(x), repr(math.exp(intercept) * x ** slope)])
    for d in ('forward', 'backward'):
        if any(m[0] == d + '-coarse-mean' for m in means) and ('%s means below 0.1 ms, not fitted' % d) not in script:
            problem('cpu-activities.gp: the legend does not say that the %s means below 0.1 ms are not fitted' % d)
    got = points(name)
    same_points(name, [g for g in got if g[0].endswith('-fit')], fitted)
    check_spots(name, [g for g in got if not g[0].endswith('-fit')],
                instances + [(m[0], int(m[1]), float(m[2])) for m in means], True, True)
    if zeros and ('%d instance' % zeros) not in script:
        problem('cpu-activities.gp: the title does not count the %d instances left off' % zeros)

    # Passes against pctneg.
    sets, instances, means = [], [], {}
    for r in solved:
        if r['set'] not in sets:
            sets.append(r['set'])
        sid = sets.index(r['set']) + 1
        instances.append(('set%d' % sid, int(r['pctneg']), int(r['passes'])))
        means.setdefault((sid, int(r['pctneg'])), []).append(int(r['passes']))
    want = []
    for (sid, p) in sorted(means):
        v = means[(sid, p)]
        want.append(['mean', str(sid), str(p), repr(sum(v) / len(v))])
    name = os.path.join(plots, 'passes-pctneg.dat')
    got = points(name)
    same_points(name, [g for g in got if g[0] == 'mean'], want)
    ys = [p for _, _, p in instances]
    check_spots(name, [['set' + g[1]] + g[2:] for g in got if g[0] == 'instance'], instances, False,
                bool(ys) and min(ys) >= 1 and max(ys) >= 100 * min(ys))
    with open(os.path.join(plots, 'passes-pctneg.gp')) as f:
        script = f.read()
    styles = re.findall(r"with linespoints ps \S+ lw 2 lc rgb '(#[0-9a-f]{6})' pt (\d+) title", script)
    if len(styles) != len(sets) or len(set(styles)) != len(styles):
        problem('passes-pctneg.gp: %d series of %d sets, %d styles distinct' % (len(styles), len(sets), len(set(styles))))
    if sets and 'set key outside' not in script:
        problem('passes-pctneg.gp: the legend is not outside the plot')

    # CPU time against order strength.
    instances = [(direction(r), float(r['order_strength']), row_time(r)[0] / unit) for r in withnet if row_time(r)[0] > 0]
    name = os.path.join(plots, 'cpu-orderstrength.dat')
    check_spots(name, points(name), instances, False, True)

    # The box plot: a box per cell up to 40, else per set and pctneg, else per set.
    oneset = len({r['set'] for r in rows}) == 1
    cells = []
    for r in rows:
        c = (r['set'], r['pctneg'], r['dlextra'], r['rate'])
        if not cells or cells[-1] != c:
            cells.append(c)
    pooling = 0 if len(cells) <= 40 else 1 if len({c[:2] for c in cells}) <= 40 else 2
    def label(r):
        if pooling == 2:
            return r['set']
        s = '' if oneset else r['set'] + ' '
        return s + 'p%s' % r['pctneg'] + ('' if pooling else ' d%s r%s' % (r['dlextra'], r['rate']))
    labels, times = [], {}
    for r in rows:
        lb = label(r)
        if lb not in labels:
            labels.append(lb)
            times[lb] = []
        if r['status'] == 'optimal' and row_time(r)[0] > 0:
            times[lb].append(row_time(r)[0] / unit)
    name = os.path.join(plots, 'cpu-cells.dat')
    want, outlying = [], []
    for i, lb in enumerate(labels):
        v = sorted(times[lb])
        if not v:
            continue
        q1, med, q3 = quantile(v, 0.25), quantile(v, 0.5), quantile(v, 0.75)
        reach = 1.5 * (math.log(q3) - math.log(q1))
        low, high = math.exp(math.log(q1) - reach), math.exp(math.log(q3) + reach)
        inside = [t for t in v if low <= t <= high]
        want.append(['box', str(i + 1), repr(min(inside + [q1])), repr(q1), repr(med), repr(q3),
                     repr(max(inside + [q3])), str(len(v))])
        outlying += [('outlier', i + 1, t) for t in v if t < low or t > high]
    got = points(name)
    same_points(name, [g for g in got if g[0] == 'box'], want)
    check_spots(name, [g for g in got if g[0] == 'outlier'], outlying, False, True)
    with open(name) as f:
        listed = re.findall(r'^# box (\d+): (.*) \(\d+ cells?, \d+ times\)$', f.read(), re.M)
    if listed != [(str(i + 1), c) for i, c in enumerate(labels)]:
        problem('%s: the boxes listed are not those of results.csv' % name)
    if len(labels) > 40 and pooling != 2:
        problem('%s: %d boxes' % (name, len(labels)))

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
        pdf = os.path.join(plots, base + '.pdf')
        with open(pdf, 'rb') as f:
            body = f.read()
        if not body.startswith(b'%PDF-') or not body.rstrip().endswith(b'%%EOF'):
            problem(pdf + ': not a whole PDF file')
        if not os.path.isfile(os.path.join(plots, base + '.gp')):
            problem(base + '.gp is missing')
    for f in os.listdir(plots):
        if f.startswith('.'):
            problem(plots + ': a temporary file is left: ' + f)


def main(argv):
    what = argv[1]
    if what == 'results':
        folder = argv[2]
        out = argv[3] if len(argv) > 3 else folder
        runs = runs_of(folder)
        check_rows(read_csv(os.path.join(out, 'results.csv')), runs)
        check_summary(read_csv(os.path.join(out, 'summary.csv')), runs)
        check_provenance(read_csv(os.path.join(out, 'provenance.csv')), runs)
    elif what == 'table':
        check_table(argv[2], argv[3].split(','), argv[4].split(',') if argv[4] else [], *argv[5:6])
    elif what == 'plots':
        check_plots(argv[2], *argv[3:4])
    elif what == 'batch':
        folder, s, pctneg, dlextra, rate = argv[2:7]
        out = argv[7] if len(argv) > 7 else folder
        runs = [(s, int(pctneg), int(dlextra), rate, [('whole', folder)])]
        check_rows(read_csv(os.path.join(out, 'results.csv')), runs)
        check_summary(read_csv(os.path.join(out, 'summary.csv')), runs)
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
