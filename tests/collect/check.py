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


class MT64:
    """std::mt19937_64, written out from its definition in the C++ standard."""
    def __init__(self, seed):
        self.mt = [seed & (2**64 - 1)]
        for i in range(1, 312):
            prev = self.mt[-1]
            self.mt.append((6364136223846793005 * (prev ^ (prev >> 62)) + i) & (2**64 - 1))
        self.i = 312

    def __call__(self):
        mt = self.mt
        if self.i >= 312:
            for k in range(312):
                y = (mt[k] & 0xFFFFFFFF80000000) | (mt[(k + 1) % 312] & 0x7FFFFFFF)
                mt[k] = mt[(k + 156) % 312] ^ (y >> 1) ^ (0xB5026F5AA96619E9 if y & 1 else 0)
            self.i = 0
        y = mt[self.i]
        self.i += 1
        y ^= (y >> 29) & 0x5555555555555555
        y ^= (y << 17) & 0x71D67FFFEDA60000
        y ^= (y << 37) & 0xFFF7EEE000000000
        return y ^ (y >> 43)


def quantile7(v, q):
    w = sorted(v)
    h = (len(w) - 1) * q
    lo = math.floor(h)
    return w[-1] if lo + 1 >= len(w) else w[lo] + (h - lo) * (w[lo + 1] - w[lo])


def bootstrap(times, resamples=2000, seed=1):
    """Percentile 95 % intervals of the mean and the median over resamples of the times."""
    n = len(times)
    if n < 2:
        return None
    draw, means, medians = MT64(seed), [], []
    for _ in range(resamples):
        sample = [times[draw() % n] for _ in range(n)]
        total = 0.0
        for t in sample:
            total += t
        means.append(total / n)
        w = sorted(sample)
        medians.append(w[n // 2] if n % 2 else (w[n // 2 - 1] + w[n // 2]) / 2)
    return (quantile7(means, 0.025), quantile7(means, 0.975), quantile7(medians, 0.025), quantile7(medians, 0.975))


def run_limit(d, records):
    """Where an unsolved instance of the run stands: its limit per instance, else the time
    bound over the run's instances; 0 when neither is known."""
    prov = read_toml(os.path.join(d, 'provenance.toml')) or {}
    if float(prov.get('instance_time_limit', 0) or 0) > 0:
        return float(prov['instance_time_limit'])
    for rec in records:
        if rec and rec[1] == 'time limit':
            return float(re.match(r'the search reached its limit of (\S+) s', rec[5]).group(1))
    if float(prov.get('time_bound', 0) or 0) > 0 and records:
        return float(prov['time_bound']) / len(records)
    return 0.0


def repeat_times(d):
    """instance -> every search's time of the run's times.csv, or {}."""
    path = os.path.join(d, 'times.csv')
    found = {}
    if os.path.isfile(path):
        with open(path, newline='') as f:
            for r in csv.DictReader(f):
                found.setdefault(int(r['instance']), []).append(int(r['cpu_ns']))
    return found


UNSOLVED = ('time limit', 'timeout', 'memory limit', 'not run')


def censored_figures(members, k=10, shift=1e-5):
    """PAR-k, SGM, timed and unsolved counts, the limit shared, the repeats' CV median and
    count, the bootstrap intervals: over the runs (part, dir) of a group."""
    timed = unsolved = unknown = 0
    par = logs = 0.0
    limits, cvs, times = set(), [], []
    for _, d in members:
        recs, _ = all_records(d)
        limit = run_limit(d, recs)
        limits.add(limit)
        fine = fine_times(d)
        reps = repeat_times(d)
        for rec in recs:
            if rec[1] == 'optimal':
                t = best_time(rec, fine)[0]
                times.append(t)
                timed += 1
                par += t
                logs += math.log(t + shift)
                warm = reps.get(rec[0], [])[1:]
                if len(warm) >= 2 and sum(warm) > 0:
                    m = sum(warm) / len(warm)
                    cvs.append(math.sqrt(sum((x - m) ** 2 for x in warm) / (len(warm) - 1)) / m)
            elif rec[1] in UNSOLVED:
                timed += 1
                unsolved += 1
                unknown += limit <= 0
                par += k * limit
                logs += math.log(limit + shift) if limit + shift > 0 else 0
    ok = timed > 0 and unknown == 0
    return {'timed': timed, 'censored': unsolved, 'limit': limits.pop() if len(limits) == 1 else 0.0,
            'par': par / timed if ok else None, 'sgm': math.exp(logs / timed) - shift if ok else None,
            'cv': quantile7(cvs, 0.5) if cvs else None, 'cvs': len(cvs), 'ci': bootstrap(times)}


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
            cf = censored_figures(members)
            want.update({'timed': str(cf['timed']), 'censored': str(cf['censored']), 'par_k': '10',
                         'repeat_cv_instances': str(cf['cvs']), 'sgm_shift_ns': '10000.0'})
            if (r['par_limit_s'] == '') != (cf['limit'] == 0) or (cf['limit'] and float(r['par_limit_s']) != cf['limit']):
                problem('summary.csv %s: par_limit_s is %r, the runs say %r' % (key, r['par_limit_s'], cf['limit']))
            ci = cf['ci'] or (None,) * 4
            for name, v, scale, tol in (('par_ns', cf['par'], 1e9, 0.051), ('sgm_ns', cf['sgm'], 1e9, 0.051),
                                        ('repeat_cv_median', cf['cv'], 1, 0.00005),
                                        ('time_mean_ci_lo_ns', ci[0], 1e9, 0.051), ('time_mean_ci_hi_ns', ci[1], 1e9, 0.051),
                                        ('time_median_ci_lo_ns', ci[2], 1e9, 0.051),
                                        ('time_median_ci_hi_ns', ci[3], 1e9, 0.051)):
                if (v is None) != (r[name] == '') or (v is not None and not math.isclose(float(r[name]), v * scale,
                                                                                           rel_tol=1e-9, abs_tol=tol)):
                    problem('summary.csv %s: %s is %r, expected %r' % (key, name, r[name], v and v * scale))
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


def run_limits(out, results):
    """(set, pctneg, dlextra, rate, part) -> the limit an unsolved instance of the run stands
    at, from provenance.csv and results.csv: the limit per instance, else the time bound
    over the run's instances, else 0."""
    prov = {(r['set'], r['pctneg'], r['dlextra'], r['rate'], r['part']): r
            for r in read_csv(os.path.join(out, 'provenance.csv'))}
    runs = {}
    for r in results:
        runs.setdefault((r['set'], r['pctneg'], r['dlextra'], r['rate'], r['part']), []).append(r)
    limits = {}
    for key, members in runs.items():
        p = prov.get(key, {})
        limit = float(p.get('instance_time_limit') or 0)
        if limit <= 0:
            for r in members:
                m = re.match(r'the search reached its limit of (\S+) s', r['reason']) if r['status'] == 'time limit' else None
                if m:
                    limit = float(m.group(1))
                    break
        if limit <= 0 and float(p.get('time_bound') or 0) > 0:
            limit = float(p['time_bound']) / len(members)
        limits[key] = limit
    return limits


def table_entry(member, limits, k=10, shift=1e-5):
    """The figures of a table's entry in seconds (None where it has none), from its rows."""
    solved = [r for r in member if r['status'] == 'optimal']
    timed = [r for r in member if r['status'] == 'optimal' or r['status'] in UNSOLVED]
    e = {'solved': len(solved), 'instances': len(member)}
    by = lambda *sts: sum(1 for r in member if r['status'] in sts)
    e['why'] = [(by('time limit'), 'L'), (by('timeout', 'not run'), 'T'), (by('memory limit'), 'M'),
                (by('not found', 'too many activities', 'invalid instance'), 'R'), (by('no feasible schedule'), 'I')]
    times = [row_time(r) for r in solved]
    tf = time_figures(times)
    e['mean'], e['median'], e['coarse'] = (tf[0], tf[2], tf[3]) if tf else (None, None, False)
    at = lambda r: limits[(r['set'], r['pctneg'], r['dlextra'], r['rate'], r['part'])]
    known = timed and all(at(r) > 0 for r in timed if r['status'] != 'optimal')
    vals = [row_time(r)[0] if r['status'] == 'optimal' else at(r) for r in timed]
    e['par'] = sum(v if r['status'] == 'optimal' else k * v for r, v in zip(timed, vals)) / len(timed) if known else None
    e['sgm'] = math.exp(sum(math.log(v + shift) for v in vals) / len(vals)) - shift if known else None
    e['passes'] = '%.2f' % (sum(int(r['passes']) for r in solved) / len(solved)) if solved else None
    return e


def check_table(out, rows_f, cols_f, units='auto'):
    results = read_csv(os.path.join(out, 'results.csv'))
    limits = run_limits(out, results)
    with open(os.path.join(out, 'summary.md')) as f:
        lines = [ln for ln in f.read().split('\n') if ln.startswith('|')]
    split = lambda ln: [c.strip().replace('\\_', '_').replace('\\*', '*') for c in ln.strip().strip('|').split('|')]
    header, body = split(lines[0]), [split(ln) for ln in lines[2:]]
    if header[:len(rows_f)] != rows_f:
        problem('summary.md: row factors %r, expected %r' % (header[:len(rows_f)], rows_f))
    kinds = ['solved', 'mean', 'median', 'PAR10', 'SGM', 'passes']
    per = len(kinds)
    groups = header[len(rows_f)::per]
    if (len(header) - len(rows_f)) % per:
        problem('summary.md: columns do not come in groups of %d' % per)
    for g in range(len(groups)):
        names = header[len(rows_f) + per * g: len(rows_f) + per * (g + 1)]
        if [names[0].split(': ')[-1]] + names[1:] != kinds:
            problem('summary.md: group %r is not %r' % (names, kinds))
    def members(cells, label):
        colvals = label.split(': ')[0]
        return [r for r in results if all(r[f] == v for f, v in zip(rows_f, cells[:len(rows_f)]))
                and (colvals == 'all' or all(r[f] == v for f, v in (x.split(' ', 1) for x in colvals.split(', '))))]
    figures = {}
    for g, label in enumerate(groups):
        for i, cells in enumerate(body):
            member = members(cells, label)
            if member:
                figures[(g, i)] = table_entry(member, limits)
    # One unit for the table: the largest in which every mean reaches 1, unless asked.
    means = [e['mean'] for e in figures.values() if e['mean']]
    smallest = min(means) if means else 0
    unit = {'s': 's', 'ms': 'ms', 'us': 'µs'}.get(units) or ('s' if smallest >= 1 else 'ms' if smallest >= 1e-3 else 'µs')
    if not lines or not re.search(r'Search times in %s;' % unit, open(os.path.join(out, 'summary.md')).read()):
        problem('summary.md: the caption does not give the unit %s' % unit)
    entries = 0
    for g, label in enumerate(groups):
        # Fixed decimals per column: three significant digits for its smallest time, at most three.
        places = {}
        for kind in ('mean', 'median', 'par', 'sgm'):
            vals = [e[kind] / UNITS[unit] for (gg, _), e in figures.items() if gg == g and e[kind]]
            places[kind] = min(3, max(0, 2 - math.floor(math.log10(min(vals))))) if vals else 0
        for i, cells in enumerate(body):
            if len(cells) != len(header):
                problem('summary.md: a row of %d cells under %d headers' % (len(cells), len(header)))
                continue
            got = cells[len(rows_f) + per * g: len(rows_f) + per * (g + 1)]
            e = figures.get((g, i))
            if e is None:
                if got != ['–'] * per:
                    problem('summary.md: %r has no instances but shows %r' % (cells[:len(rows_f)] + [label], got))
                continue
            entries += 1
            solved = '%d/%d' % (e['solved'], e['instances'])
            if e['solved'] < e['instances']:
                solved += '* ' + ' '.join('%d%s' % (n, c) for n, c in e['why'] if n)
            text = lambda kind: '–' if e[kind] is None else '%.*f' % (places[kind], e[kind] / UNITS[unit])
            want = [solved, text('mean') + ('†' if e['coarse'] and e['mean'] is not None else ''), text('median'),
                    text('par'), text('sgm'), e['passes'] or '–']
            if got != want:
                problem('summary.md %r / %s: %r, expected %r' % (cells[:len(rows_f)], label, got, want))
    if entries == 0:
        problem('summary.md: no entry checked')


def quote_gp(text):
    return "'" + text.replace("'", "''") + "'"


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


def check_spots(name, got, instances, logx, logy, xspan=None, yspan=None):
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
    # A fixed axis (order strength's 0 to 1) spaces its spots by its own width.
    tx = 0.01 * (xspan if xspan else max(max(xs) - min(xs), 1e-9)) + 1e-9
    ty = 0.01 * (yspan if yspan else max(max(ys) - min(ys), 1e-9)) + 1e-9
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

    limits = run_limits(out, rows)
    at = lambda r: limits[(r['set'], r['pctneg'], r['dlextra'], r['rate'], r['part'])]
    unsolved = [r for r in rows if r['status'] in UNSOLVED]
    if any(at(r) > 0 for r in unsolved):
        largest = max([row_time(r)[0] for r in solved] + [at(r) for r in unsolved])
        uname = {'s': 's', 'ms': 'ms', 'us': 'µs'}.get(units) or ('s' if largest >= 1 else 'ms' if largest >= 1e-3 else 'µs')
        unit = UNITS[uname]

    # CPU time against activities: a series per set and pctneg, each fitted on its solved
    # instances outside the coarse cells.
    withnet = [r for r in solved if r['activities'] != '']
    family = lambda r: '%s p%s' % (r['set'], r['pctneg'])
    names, instances, fits = [], {}, {}
    for r in rows:
        if r['activities'] == '' or not (r['status'] == 'optimal' or r['status'] in UNSOLVED):
            continue
        f = family(r)
        if f not in names:
            names.append(f)
            instances[f], fits[f] = [], []
        if r['status'] != 'optimal':
            if at(r) > 0:
                instances[f].append(('c', int(r['activities']), at(r) / unit))
            continue
        t = row_time(r)[0] / unit
        if t > 0:
            instances[f].append(('i', int(r['activities']), t))
            if (r['set'], r['pctneg'], r['dlextra'], r['rate']) not in coarse:
                fits[f].append((int(r['activities']), t))
    name = os.path.join(plots, 'cpu-activities.dat')
    zeros = sum(1 for r in withnet if row_time(r)[0] == 0)
    if header_zeros(name) != zeros:
        problem('%s: says %s left off, results.csv has %d' % (name, header_zeros(name), zeros))
    with open(name) as f:
        text = f.read()
    with open(os.path.join(plots, 'cpu-activities.gp')) as f:
        script = f.read()
    if "set ylabel 'CPU time (%s)'" % uname not in script:
        problem('cpu-activities.gp: the time axis is not in %s' % uname)
    blocks = re.split(r'^# block \d+: .*$', text, flags=re.M)[1:]
    if len(blocks) != len(names):
        problem('cpu-activities.dat: %d blocks for %d families' % (len(blocks), len(names)))
    # Student's t at 97.5 %, from a printed table.
    T975 = {1: 12.706, 2: 4.303, 3: 3.182, 4: 2.776, 5: 2.571, 6: 2.447, 7: 2.365, 8: 2.306, 9: 2.262, 10: 2.228,
            11: 2.201, 12: 2.179, 13: 2.160, 14: 2.145, 15: 2.131, 16: 2.120, 17: 2.110, 18: 2.101, 19: 2.093,
            20: 2.086, 21: 2.080, 22: 2.074, 23: 2.069, 24: 2.064, 25: 2.060, 26: 2.056, 27: 2.052, 28: 2.048,
            29: 2.045, 30: 2.042, 40: 2.021, 60: 2.000, 120: 1.980, 10**9: 1.960}
    def t975(df):
        # Between the table's rows, linear in 1/df, as tables are read.
        if df in T975:
            return T975[df]
        lo = max(k for k in T975 if k < df)
        hi = min(k for k in T975 if k > df)
        w = (1 / lo - 1 / df) / (1 / lo - 1 / hi)
        return T975[lo] + w * (T975[hi] - T975[lo])
    # The spots are of the whole picture: every family's points held against its instances at once.
    drawn, every = [], []
    for i, f in enumerate(names[:len(blocks)]):
        pts = [ln.split() for ln in blocks[i].split('\n') if ln.strip() and not ln.startswith('#')]
        drawn += [[f + ':' + p[0]] + p[1:] for p in pts if p[0] in ('i', 'c')]
        every += [(f + ':' + series, x, y) for series, x, y in instances[f]]
    check_spots(name, drawn, every, True, True)
    for i, f in enumerate(names[:len(blocks)]):
        pts = [ln.split() for ln in blocks[i].split('\n') if ln.strip() and not ln.startswith('#')]
        m = re.search(r'^# family %d: %s: slope (\S+) \[(\S+), (\S+)\]' % (i + 1, re.escape(f)), text, re.M)
        xs = {x for x, _ in fits[f]}
        if len(xs) < 2:
            if m:
                problem('cpu-activities: a fit of %s without two network sizes' % f)
            continue
        lx = [math.log(x) for x, _ in fits[f]]
        ly = [math.log(y) for _, y in fits[f]]
        n = len(lx)
        mx, my = sum(lx) / n, sum(ly) / n
        sxx = sum((a - mx) ** 2 for a in lx)
        slope = sum((a - mx) * (b - my) for a, b in zip(lx, ly)) / sxx
        intercept = my - slope * mx
        half = 0.0
        if n > 2:
            se = math.sqrt(sum((b - intercept - slope * a) ** 2 for a, b in zip(lx, ly)) / (n - 2) / sxx)
            half = t975(n - 2) * se
        if not m or not math.isclose(float(m.group(1)), slope, rel_tol=1e-7, abs_tol=1e-9) or \
                abs(float(m.group(3)) - float(m.group(2)) - 2 * half) > 0.003 * (2 * half) + 1e-9:
            problem('cpu-activities.dat: %s: %s, expected slope %r within %r' % (f, m and m.group(0), slope, half))
            continue
        left = len({(r['set'], r['pctneg'], r['dlextra'], r['rate']) for r in withnet if family(r) == f and
                    (r['set'], r['pctneg'], r['dlextra'], r['rate']) in coarse})
        legend = '%s: %.2f [%.2f, %.2f]' % (f, float(m.group(1)), float(m.group(2)), float(m.group(3))) + \
            ('' if not left else ' (%d cell%s below 0.1 ms left out)' % (left, '' if left == 1 else 's'))
        if len(names) <= 24 and quote_gp(legend) not in script:
            problem('cpu-activities.gp: no legend %r' % legend)
        fit = [p for p in pts if p[0] == 'fit']
        want = [['fit', str(x), repr(math.exp(intercept) * x ** slope)] for x in (min(xs), max(xs))]
        same_points(name + ' ' + f, fit, want)
    if zeros and ('%d instance' % zeros) not in script:
        problem('cpu-activities.gp: the title does not count the %d instances left off' % zeros)
    # cpu-slopes: every fitted family's slope and interval as cpu-activities.dat gives them,
    # each family at its set, apart by its pctneg.
    stated = {int(m.group(1)): (m.group(2), float(m.group(3)), float(m.group(4)), float(m.group(5)))
              for m in re.finditer(r'^# family (\d+): (.*?): slope (\S+) \[(\S+), (\S+)\]', text, re.M)}
    sets_in = [f.rsplit(' ', 1)[0] for f in names]
    sets_in = [x for i, x in enumerate(sets_in) if x not in sets_in[:i]]
    negs = [f.rsplit(' ', 1)[1] for f in names]
    negs = [x for i, x in enumerate(negs) if x not in negs[:i]]
    drawn = {int(p[1]): p for p in points(os.path.join(plots, 'cpu-slopes.dat')) if p[0] == 'slope'}
    if set(drawn) != set(stated):
        problem('cpu-slopes.dat: families %r, cpu-activities.dat fits %r' % (sorted(drawn), sorted(stated)))
    for i, (f, slope, lo, hi) in stated.items():
        p = drawn.get(i)
        if not p:
            continue
        x = sets_in.index(f.rsplit(' ', 1)[0]) + 1 + (negs.index(f.rsplit(' ', 1)[1]) - (len(negs) - 1) / 2) * 0.8 / len(negs)
        if not all(close(a, b) for a, b in zip(p[2:6], (x, slope, lo, hi))):
            problem('cpu-slopes.dat: family %d (%s) drawn as %r, expected %r' % (i, f, p, (x, slope, lo, hi)))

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

    # CPU time against order strength, a series per set, the unsolved at their limit.
    sets = []
    instances = []
    for r in rows:
        if r['activities'] == '':
            continue
        if r['status'] == 'optimal':
            if r['set'] not in sets:
                sets.append(r['set'])
            if row_time(r)[0] > 0:
                instances.append(('set%d' % (sets.index(r['set']) + 1), float(r['order_strength']), row_time(r)[0] / unit))
        elif r['status'] in UNSOLVED:
            if r['set'] not in sets:
                sets.append(r['set'])
            if at(r) > 0:
                instances.append(('censored', float(r['order_strength']), at(r) / unit))
    name = os.path.join(plots, 'cpu-orderstrength.dat')
    check_spots(name, points(name), instances, False, True, xspan=1.0)
    with open(name) as f:
        listed = re.findall(r'^# set(\d+): (.*)$', f.read(), re.M)
    if listed != [(str(i + 1), x) for i, x in enumerate(sets)]:
        problem('%s: the sets listed are not those of results.csv: %r' % (name, listed))

    # The box plot: a box per cell up to 40, else per set and pctneg, else per set; each
    # over the solved instances and the unsolved ones at their limit.
    cells = []
    for r in rows:
        c = (r['set'], r['pctneg'], r['dlextra'], r['rate'])
        if not cells or cells[-1] != c:
            cells.append(c)
    pooling = 0 if len(cells) <= 40 else 1 if len({c[:2] for c in cells}) <= 40 else 2
    differ = [len({c[i] for c in cells}) > 1 for i in range(4)]
    shown = [differ[0] or pooling == 2, differ[1] and pooling < 2, differ[2] and pooling == 0, differ[3] and pooling == 0]
    def label(r):
        parts = [v for v, on in zip((r['set'], 'p' + r['pctneg'], 'd' + r['dlextra'], 'r' + r['rate']), shown) if on]
        return ' '.join(parts or [r['set']])
    labels, times, censored = [], {}, []
    for r in rows:
        lb = label(r)
        if lb not in labels:
            labels.append(lb)
            times[lb] = []
        if r['status'] == 'optimal' and row_time(r)[0] > 0:
            times[lb].append(row_time(r)[0] / unit)
        elif r['status'] in UNSOLVED and at(r) > 0:
            times[lb].append(at(r) / unit)
            censored.append(('censored', labels.index(lb) + 1, at(r) / unit))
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
    # The spots of the outliers and of the unsolved are those of the whole time axis.
    every = [t for v in times.values() for t in v]
    span = math.log(max(every)) - math.log(min(every)) if every else None
    check_spots(name, [g for g in got if g[0] == 'outlier'], outlying, False, True, yspan=span)
    check_spots(name, [g for g in got if g[0] == 'censored'], censored, False, True, yspan=span)
    with open(name) as f:
        listed = re.findall(r'^# box (\d+): (.*) \(\d+ cells?, \d+ times, \d+ unsolved\)$', f.read(), re.M)
    if listed != [(str(i + 1), c) for i, c in enumerate(labels)]:
        problem('%s: the boxes listed are not those of results.csv' % name)
    if len(labels) > 40 and pooling != 2:
        problem('%s: %d boxes' % (name, len(labels)))

    for base in ('cpu-activities', 'cpu-slopes', 'passes-pctneg', 'cpu-orderstrength', 'cpu-cells'):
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
