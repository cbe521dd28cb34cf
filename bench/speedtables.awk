# The tables of bench/speed from its raw figures (results.tsv): one row per set and answers,
# the growth exponents, the dense family instance by instance, the targets and the checks.
# Variables: sets (the set names), gensizes (the sizes of the generated families).
function ms(v) { return v == "" ? "-" : (v < 10 ? sprintf("%.3f", v) : sprintf("%.1f", v)) }
function ratio(a, b) { return (a == "" || b == "" || b == 0) ? "-" : sprintf("%.1f", a / b) }
function median(key,   n, i, j, t, v) {
    n = cnt[key]; if (n == 0) return ""
    for (i = 1; i <= n; i++) v[i] = val[key, i]
    for (i = 2; i <= n; i++) { t = v[i]; for (j = i - 1; j >= 1 && v[j] > t; j--) v[j + 1] = v[j]; v[j + 1] = t }
    return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
}
function size(s) { return s == "pub500" ? 500 : (s == "pub1000" || s == "dense50") ? 1000 : substr(s, index(s, "-") + 1) + 0 }
function family(s) { return s ~ /^pub/ ? "pub" : s ~ /^dense/ ? "dense" : substr(s, 1, index(s, "-") - 1) }
$1 == "same" { same[$2, $3] = $4; cells[$2] = cells[$2] " " $3; next }
$1 == "lpdiff" { lpdiff[$2, $3] = $4; next }
$1 == "batch" { key = $2 SUBSEP $3 SUBSEP $4; val[key, ++cnt[key]] = $5; next }
$1 == "instance" {
    who = $2; s = $3; c = $4
    sum[who, s, c] += $6; psum[who, s, c] += $7; n[who, s, c]++
    if (who == "lp") { fails[s, c] += $9; if ($9) failed[s, c] = failed[s, c] " " $5 }
    else passes[who, s, c] += $8
    one[who, s, c, $5] = $6; if (who == "lp") both[s, c, $5] = $7
    next
}
END {
    ns = split(sets, S, " ")
    print ""
    print "| set | pctneg | rate | dl | batch | base batch | floor | LP route | batch / floor | base / batch | solve | base solve | passes | LP dual | LP build+dual | LP fails | LP dual / solve | LP b+d / solve | base / solve |"
    print "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|"
    worstlp = ""; worstfloor = ""
    for (i = 1; i <= ns; i++) {
        s = S[i]; nc = split(cells[s], C, " ")
        for (j = 1; j <= nc; j++) {
            c = C[j]; split(c, f, "-"); p = substr(f[1], 2); r = substr(f[2], 2); d = substr(f[3], 2)
            b = median("new" SUBSEP s SUBSEP c); bb = median("base" SUBSEP s SUBSEP c)
            fl = median("floor" SUBSEP s SUBSEP c); lr = median("lp" SUBSEP s SUBSEP c)
            sv = n["new", s, c] ? sum["new", s, c] / n["new", s, c] / 1000 : ""
            bs = n["base", s, c] ? sum["base", s, c] / n["base", s, c] / 1000 : ""
            pv = n["new", s, c] ? psum["new", s, c] / n["new", s, c] / 1000 : ""
            ld = n["lp", s, c] ? sum["lp", s, c] / n["lp", s, c] / 1000 : ""
            lb = n["lp", s, c] ? psum["lp", s, c] / n["lp", s, c] / 1000 : ""
            printf "| %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %d | %s | %s | %s |\n", \
                s, p, r, d, ms(b), ms(bb), ms(fl), ms(lr), ratio(b, fl), ratio(bb, b), ms(sv), ms(bs), ms(pv), ms(ld), \
                ms(lb), fails[s, c], ratio(ld, sv), ratio(lb, sv), ratio(bs, sv)
            fam = family(s); sz = size(s)
            if ((fam == "pub" || fam == "succ3" || fam == "succ10") && sz >= 500 && sv > 0) {
                q = ld / sv; if (worstlp == "" || q < worstlp) { worstlp = q; worstlpat = s " " c }
                q = b / fl; if (worstfloor == "" || q > worstfloor) { worstfloor = q; worstfloorat = s " " c }
            }
            if (fam != "dense" && sv > 0) { solvet[fam, p, r, d, sz] = sv; lpt[fam, p, r, d, sz] = ld }
            if (fam == "dense" && sv > 0) { densesum += ld / sv; densecells++ }
        }
    }
    # Growth: least squares of log time on log activities, per family, direction, rate (dlextra 10).
    print ""
    print "Growth with the number of activities (dlextra 10): the exponent k of time ~ acts^k"
    print ""
    print "| family | pctneg | rate | solve k | LP dual k |"
    print "|---|---:|---:|---:|---:|"
    ng = split(gensizes, G, " "); worstk = ""
    split("succ3 succ10", F, " ")
    for (fi = 1; fi <= 2; fi++) for (pi = 0; pi < 2; pi++) for (ri = 0; ri < 2; ri++) {
        fam = F[fi]; p = pi ? 80 : 20; r = ri ? "0.05" : "0.01"
        for (w = 1; w <= 2; w++) {
            sx = sy = sxx = sxy = m = 0
            for (g = 1; g <= ng; g++) {
                v = w == 1 ? solvet[fam, p, r, 10, G[g]] : lpt[fam, p, r, 10, G[g]]
                if (v == "" || v <= 0) continue
                x = log(G[g]); y = log(v); sx += x; sy += y; sxx += x * x; sxy += x * y; m++
            }
            dd = m * sxx - sx * sx
            k[w] = (m >= 2 && dd > 0) ? (m * sxy - sx * sy) / dd : ""
        }
        printf "| %s | %d | %s | %s | %s |\n", fam, p, r, (k[1] == "" ? "-" : sprintf("%.2f", k[1])), (k[2] == "" ? "-" : sprintf("%.2f", k[2]))
        if (k[1] != "" && (worstk == "" || k[1] > worstk)) { worstk = k[1]; worstkat = fam " p" p " r" r; worstklp = k[2] }
    }
    # The dense family, instance by instance.
    if (cells["dense50"] != "") {
        print ""
        print "The dense family (--succ 50, 1000 activities), instance by instance: solve and LP dual, ms"
        print ""
        print "| cell | instance | solve | base solve | LP dual | LP / solve |"
        print "|---|---:|---:|---:|---:|---:|"
        nc = split(cells["dense50"], C, " "); slowest = 0; slower = 0
        for (j = 1; j <= nc; j++) for (kk = 1; kk <= 99; kk++) {
            c = C[j]; if (!(("new" SUBSEP "dense50" SUBSEP c SUBSEP kk) in one)) continue
            sv = one["new", "dense50", c, kk] / 1000; bs = one["base", "dense50", c, kk] / 1000; ld = one["lp", "dense50", c, kk] / 1000
            printf "| %s | %d | %s | %s | %s | %s |\n", c, kk, ms(sv), (bs > 0 ? ms(bs) : "-"), ms(ld), ratio(ld, sv)
            if (sv > slowest) { slowest = sv; slowestat = c " #" kk }
            if (sv > ld) { slower++; slowerat = slowerat " " c "#" kk }
        }
    }
    print ""
    print "Targets"
    print ""
    print "| | target | reached | met |"
    print "|---|---:|---:|---|"
    printf "| solve() against the LP dual, stand-ins and succ3/succ10 at 500 and 1000, worst cell | 10x | %s (%s) | %s |\n", \
        (worstlp == "" ? "-" : sprintf("%.1fx", worstlp)), worstlpat, (worstlp != "" && worstlp >= 10 ? "yes" : "no")
    printf "| whole batch against the floor, the same sets, worst cell | at most 1.5x | %s (%s) | %s |\n", \
        (worstfloor == "" ? "-" : sprintf("%.2fx", worstfloor)), worstfloorat, (worstfloor != "" && worstfloor <= 1.5 ? "yes" : "no")
    printf "| growth of solve(), the largest exponent (LP there) | at most 1.25 and the LP's | %s (%s; LP %s) | %s |\n", \
        (worstk == "" ? "-" : sprintf("%.2f", worstk)), worstkat, (worstklp == "" ? "-" : sprintf("%.2f", worstklp)), \
        (worstk != "" && worstk <= 1.25 && (worstklp == "" || worstk <= worstklp + 0.005) ? "yes" : "no")
    if (densecells) {
        printf "| dense family: LP dual / solve, mean over its cells | 3x | %.1fx | %s |\n", densesum / densecells, (densesum / densecells >= 3 ? "yes" : "no")
        printf "| dense family: instances slower than the LP | none | %d%s | %s |\n", slower, (slower ? " (" slowerat " )" : ""), (slower ? "no" : "yes")
        printf "| dense family: the slowest instance | under 1 s | %.0f ms (%s) | %s |\n", slowest, slowestat, (slowest < 1000 ? "yes" : "no")
    }
    print ""
    allsame = "yes"; worst = 0; lpfails = 0
    for (key in same) if (same[key] != "yes") { allsame = "NO"; split(key, part, SUBSEP); differ = differ " " part[1] "/" part[2] }
    for (key in lpdiff) if (lpdiff[key] + 0 > worst) { worst = lpdiff[key] + 0; split(key, part, SUBSEP); worstat = part[1] " " part[2] }
    for (key in fails) lpfails += fails[key]
    printf "Checks: every record the same in both builds: %s%s; largest difference of the LP value to the printed npv: %.4f%s; instances the LP did not solve to proven optimality: %d\n", \
        allsame, (allsame == "yes" ? "" : " (" differ " )"), worst, (worst > 0.006 ? " (more than rounding, in " worstat ")" : " (rounding)"), lpfails
}