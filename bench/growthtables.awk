# The tables of bench/growth from its raw figures (results.tsv): one row per family, size and
# answers, the exponents of growth, the LP's lead by size, the targets and the checks.
# Variables: families, sizes (lists), count (instances per set).
function ms(v) { return v == "" ? "-" : (v < 10 ? sprintf("%.3f", v) : sprintf("%.1f", v)) }
function ratio(a, b) { return (a == "" || b == "" || b == 0) ? "-" : sprintf("%.1f", a / b) }
function median(key,   n, i, j, t, v) {
    n = cnt[key]; if (n == 0) return ""
    for (i = 1; i <= n; i++) v[i] = val[key, i]
    for (i = 2; i <= n; i++) { t = v[i]; for (j = i - 1; j >= 1 && v[j] > t; j--) v[j + 1] = v[j]; v[j + 1] = t }
    return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
}
# Least squares slope of log t on log size over the sizes with a figure of family f, cell c,
# measure w (and of measure like, when given, so that two fits cover the same sizes).
function exponent(f, c, w, like,   g, x, y, sx, sy, sxx, sxy, m, dd) {
    sx = sy = sxx = sxy = m = 0
    for (g = 1; g <= nz; g++) {
        if (!((w, f, c, Z[g]) in t) || t[w, f, c, Z[g]] <= 0) continue
        if (like != "" && !((like, f, c, Z[g]) in t)) continue
        x = log(Z[g]); y = log(t[w, f, c, Z[g]]); sx += x; sy += y; sxx += x * x; sxy += x * y; m++
    }
    dd = m * sxx - sx * sx
    return (m >= 2 && dd > 0) ? (m * sxy - sx * sy) / dd : ""
}
function kfmt(k) { return k == "" ? "-" : sprintf("%.2f", k) }
# The largest size with a figure of measure w, where it is not the largest of the run.
function upto(f, c, w,   g, most) {
    most = 0
    for (g = 1; g <= nz; g++) if ((w, f, c, Z[g]) in t && Z[g] + 0 > most) most = Z[g] + 0
    return most == largest || most == 0 ? "" : " (to " most ")"
}
$1 == "check" { cells[$3] = 1; diff[$2, $3] = $4; compared[$2, $3] = $5; solved[$2, $3] = $6; mem[$2, $3] = $7; lpmem[$2, $3] = $8; next }
$1 == "batch" { key = $2 SUBSEP $3 SUBSEP $4; val[key, ++cnt[key]] = $5; next }
$1 == "unread" { unread++; next }
$1 == "instance" {
    who = $2; s = $3; c = $4
    sum[who, s, c] += $6; psum[who, s, c] += $7; n[who, s, c]++
    if (who == "lp") fails[s, c] += $9
    else passes[s, c] += $8
    next
}
END {
    nf = split(families, F, " "); nz = split(sizes, Z, " ")
    nc = 0; for (c in cells) C[++nc] = c
    for (i = 2; i <= nc; i++) { x = C[i]; for (j = i - 1; j >= 1 && C[j] > x; j--) C[j + 1] = C[j]; C[j + 1] = x }
    largest = 0; for (g = 1; g <= nz; g++) if (Z[g] + 0 > largest) largest = Z[g] + 0
    print ""
    print "| family | acts | pctneg | rate | batch | LP route | solve | passes | passes (count) | maxnpv MB | LP route MB | LP dual | LP build+dual | LP fails | LP dual / solve | LP b+d / solve | LP route / batch | LP diff |"
    print "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|"
    worstd = worstb = worstmem = ""
    for (fi = 1; fi <= nf; fi++) for (j = 1; j <= nc; j++) for (g = 1; g <= nz; g++) {
        f = F[fi]; c = C[j]; z = Z[g]; s = f "-" z
        split(c, part, "-"); p = substr(part[1], 2); r = substr(part[2], 2)
        b = median("new" SUBSEP s SUBSEP c); lr = median("lp" SUBSEP s SUBSEP c)
        sv = n["new", s, c] ? sum["new", s, c] / n["new", s, c] / 1000 : ""
        pv = n["new", s, c] ? psum["new", s, c] / n["new", s, c] / 1000 : ""
        it = n["new", s, c] ? passes[s, c] / n["new", s, c] : ""
        ld = n["lp", s, c] ? sum["lp", s, c] / n["lp", s, c] / 1000 : ""
        lb = n["lp", s, c] ? psum["lp", s, c] / n["lp", s, c] / 1000 : ""
        # A cell where the LP leaves an instance without a proven optimum has no LP figure to
        # compare with: its times are shown, its ratios, exponents and targets left out.
        haslp = n["lp", s, c] && !fails[s, c]
        if (!haslp && z == largest) nolp++
        dd = (s, c) in diff ? (compared[s, c] == count ? diff[s, c] : (compared[s, c] ? diff[s, c] : "-") " (" compared[s, c] " of " count ")") : "-"
        mb = (s, c) in mem ? mem[s, c] / 1024 : ""; lmb = (s, c) in lpmem ? lpmem[s, c] / 1024 : ""
        printf "| %s | %d | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %d | %s | %s | %s | %s |\n", \
            f, z, p, r, ms(b), ms(lr), ms(sv), ms(pv), (it == "" ? "-" : sprintf("%.0f", it)), \
            (mb == "" ? "-" : sprintf("%.1f", mb)), (lmb == "" ? "-" : sprintf("%.1f", lmb)), ms(ld), ms(lb), \
            fails[s, c], (haslp ? ratio(ld, sv) : "-"), (haslp ? ratio(lb, sv) : "-"), (haslp ? ratio(lr, b) : "-"), dd
        if (sv != "") t["solve", f, c, z] = sv
        if (it != "") t["count", f, c, z] = it
        if (b != "") t["batch", f, c, z] = b
        if (haslp && lr != "") t["route", f, c, z] = lr
        if (haslp && ld != "") t["dual", f, c, z] = ld
        if (haslp && lb != "") t["bd", f, c, z] = lb
        if (z == largest && sv > 0 && haslp) {
            q = ld / sv; if (worstd == "" || q < worstd) { worstd = q; worstdat = s " " c }
            q = lb / sv; if (worstb == "" || q < worstb) { worstb = q; worstbat = s " " c }
        }
        if (z == largest && mb != "" && (worstmem == "" || mb > worstmem)) { worstmem = mb; worstmemat = s " " c }
    }

    print ""
    print "Growth with the number of activities: the exponent k of time ~ acts^k (least squares over the sizes)"
    print ""
    print "| family | pctneg | rate | solve k | passes (count) k | batch k | LP dual k | LP build+dual k | LP route k |"
    print "|---|---:|---:|---:|---:|---:|---:|---:|---:|"
    worstgap = ""
    for (fi = 1; fi <= nf; fi++) for (j = 1; j <= nc; j++) {
        f = F[fi]; c = C[j]; split(c, part, "-"); p = substr(part[1], 2); r = substr(part[2], 2)
        ks = exponent(f, c, "solve"); kd = exponent(f, c, "dual"); kb = exponent(f, c, "bd")
        printf "| %s | %s | %s | %s | %s | %s | %s | %s | %s |\n", f, p, r, kfmt(ks), kfmt(exponent(f, c, "count")), \
            kfmt(exponent(f, c, "batch")), kfmt(kd) upto(f, c, "dual"), kfmt(kb) upto(f, c, "bd"), \
            kfmt(exponent(f, c, "route")) upto(f, c, "route")
        ks = exponent(f, c, "solve", "dual")
        if (ks != "" && kd != "" && (worstgap == "" || ks - kd > worstgap)) { worstgap = ks - kd; worstks = ks; worstkd = kd; worstkb = kb; worstkat = f " " c }
    }

    print ""
    print "The LP dual alone over solve(), by size"
    print ""
    head = "| family | pctneg | rate |"; rule = "|---|---:|---:|"
    for (g = 1; g <= nz; g++) { head = head " " Z[g] " |"; rule = rule "---:|" }
    print head; print rule
    for (fi = 1; fi <= nf; fi++) for (j = 1; j <= nc; j++) {
        f = F[fi]; c = C[j]; split(c, part, "-"); line = "| " f " | " substr(part[1], 2) " | " substr(part[2], 2) " |"
        for (g = 1; g <= nz; g++) line = line " " ratio(t["dual", f, c, Z[g]], t["solve", f, c, Z[g]]) " |"
        print line
    }

    print ""
    print "Targets"
    print ""
    print "| | target | reached | met |"
    print "|---|---:|---:|---|"
    without = nolp ? sprintf(", %d cells without an LP optimum left out", nolp) : ""
    printf "| solve() against the LP dual alone at %d activities, worst cell%s | 10x | %s (%s) | %s |\n", largest, without, \
        (worstd == "" ? "-" : sprintf("%.1fx", worstd)), worstdat, (worstd != "" && worstd >= 10 ? "yes" : "no")
    printf "| solve() against the LP build+dual at %d activities, worst cell%s | 10x | %s (%s) | %s |\n", largest, without, \
        (worstb == "" ? "-" : sprintf("%.1fx", worstb)), worstbat, (worstb != "" && worstb >= 10 ? "yes" : "no")
    printf "| exponent of solve() against the LP dual's (sizes with an LP optimum), the largest excess | at most 0 | %s (%s: %s against %s over the same sizes; build+dual %s) | %s |\n", \
        (worstgap == "" ? "-" : sprintf("%+.2f", worstgap)), worstkat, kfmt(worstks), kfmt(worstkd), kfmt(worstkb), \
        (worstgap != "" && worstgap <= 0.005 ? "yes" : "no")
    printf "| peak memory of maxnpv at %d activities, the largest | below 200 MB | %s (%s) | %s |\n", largest, \
        (worstmem == "" ? "-" : sprintf("%.1f MB", worstmem)), worstmemat, (worstmem != "" && worstmem < 200 ? "yes" : "no")

    print ""
    worst = 0; lpfails = 0; short = ""; sets = 0
    for (key in diff) {
        sets++
        if (diff[key] + 0 > worst) { worst = diff[key] + 0; split(key, part, SUBSEP); worstat = part[1] " " part[2] }
        if (compared[key] != count || solved[key] != count) { split(key, part, SUBSEP); short = short " " part[1] "/" part[2] "(" solved[key] "," compared[key] ")" }
    }
    for (key in fails) lpfails += fails[key]
    printf "Checks: largest difference of the LP value to the printed npv: %.4f%s; every instance solved by both and compared: %s; instances the LP did not solve to proven optimality: %d; instances solvebatch could not read: %d\n", \
        worst, (worst > 0.006 ? " (more than rounding, in " worstat ")" : " (rounding)"), (short == "" ? "yes" : "NO (solved, compared:" short " )"), lpfails, unread + 0
}
