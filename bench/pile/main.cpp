// bench_pile: every step's time for the cube scenes in Tumbrel, Bullet
// (box and convex-hull shapes) and ODE in the same run, and the play
// scene in Tumbrel; per engine the mean, p50, p95, p99, max and the mean
// of the first 100 steps, with sanity columns, printed as Markdown tables
// and appended to a CSV file.
//
//   bench_pile [--scenes=pile,columns,play] [--sides=2,20]
//              [--n=1000,2000,5000] [--columns-n=1000,2000,5000,10000]
//              [--play-n=300] [--steps=600]
//              [--engines=tumbrel,bullet,bullet-hull,ode]
//              [--asleep-n=0] [--asleep-steps=200] [--asleep-limit=20000]
//              [--label=TEXT] [--csv=FILE | --no-csv] [--quick]
//
// --sides chooses the cube scenes' scale: the cube's side (a sample model
// cube<SIDE>.mqo must exist: 2, 10 or 20); lengths scale with it, gravity
// stays 0.1 per step squared. --quick is --sides=2,20 --n=125
// --columns-n=500 --play-n=100 --steps=100. --asleep-n=N times the
// side-2 pile of N cubes once it is asleep (Tumbrel only).
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "pile.h"

namespace {

// The defaults make up the full run, and Parse overwrites only what the command line names. main
// crosses the lists, so each extra side or engine multiplies the number of runs. An empty csv
// means no file is written.
struct Options {
    std::vector<std::string> scenes = {"pile", "columns", "play"};
    std::vector<int> sides = {2, 20};
    std::vector<int> counts = {1000, 2000, 5000};
    std::vector<int> columnCounts = {1000, 2000, 5000, 10000};
    std::vector<int> playCounts = {300};
    int steps = 600;
    std::vector<std::string> engines = {"tumbrel", "bullet", "bullet-hull", "ode"};
    int asleepN = 0;
    int asleepSteps = 200;
    int asleepLimit = 20000;
    std::string label;
    std::string csv = std::string(TUMBREL_SOURCE_DIR) + "/bench/results/pile-steps.csv";
};

// Empty pieces are dropped, so "2,,20," gives 2 and 20. Empty text gives an empty list, which
// ParseCounts and OneOf both turn down.
std::vector<std::string> Split(const std::string& text) {
    std::vector<std::string> parts;
    std::stringstream in(text);
    std::string part;
    while (std::getline(in, part, ',')) {
        if (!part.empty()) parts.push_back(part);
    }
    return parts;
}

// Accepts a whole number from 0 to 1000000 and leaves *out alone on failure. A number too big for
// long is clamped by strtol and so fails the range test.
bool ParseInt(const std::string& text, int* out) {
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    // For empty text strtol stops at the terminator, just as after a good number, hence the
    // separate test. "12x" fails because end is left at the x.
    if (text.empty() || *end != '\0' || v < 0 || v > 1000000) return false;
    *out = static_cast<int>(v);
    return true;
}

// The given list replaces the defaults instead of adding to them. One zero or malformed entry
// fails the whole list, and out may then be partly filled.
bool ParseCounts(const std::string& text, std::vector<int>& out) {
    out.clear();
    for (const std::string& s : Split(text)) {
        int n = 0;
        if (!ParseInt(s, &n) || n <= 0) return false;
        out.push_back(n);
    }
    return !out.empty();
}

// Every value must match a known name. This lets RunEngine and main treat their last branch as the
// one remaining choice.
bool OneOf(const std::vector<std::string>& values, std::initializer_list<const char*> allowed) {
    for (const std::string& v : values) {
        bool found = false;
        for (const char* a : allowed) found = found || v == a;
        if (!found) return false;
    }
    return !values.empty();
}

// Arguments apply from left to right and later ones win: "--quick --steps=50" runs 50 steps, while
// "--steps=50 --quick" runs 100. The first bad argument ends parsing.
bool Parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const std::size_t eq = arg.find('=');
        const std::string key = arg.substr(0, eq);
        // Without an equals sign, key is the whole argument and value is empty. A bare --steps
        // therefore fails in ParseInt, while a bare --csv clears the path as --no-csv does.
        const std::string value = eq == std::string::npos ? "" : arg.substr(eq + 1);
        bool ok = true;
        if (key == "--scenes") {
            o.scenes = Split(value);
            ok = OneOf(o.scenes, {"pile", "columns", "play"});
        } else if (key == "--sides") {
            ok = ParseCounts(value, o.sides);
        } else if (key == "--n") {
            ok = ParseCounts(value, o.counts);
        } else if (key == "--columns-n") {
            ok = ParseCounts(value, o.columnCounts);
        } else if (key == "--play-n") {
            ok = ParseCounts(value, o.playCounts);
        } else if (key == "--steps") {
            // ParseInt lets 0 through, so counts of timed steps need their own test. --asleep-n
            // goes without one because 0 is how that run is turned off.
            ok = ParseInt(value, &o.steps) && o.steps > 0;
        } else if (key == "--engines") {
            o.engines = Split(value);
            ok = OneOf(o.engines, {"tumbrel", "bullet", "bullet-hull", "ode"});
        } else if (key == "--asleep-n") {
            ok = ParseInt(value, &o.asleepN);
        } else if (key == "--asleep-steps") {
            ok = ParseInt(value, &o.asleepSteps) && o.asleepSteps > 0;
        } else if (key == "--asleep-limit") {
            ok = ParseInt(value, &o.asleepLimit);
        } else if (key == "--label") {
            o.label = value;
        } else if (key == "--csv") {
            o.csv = value;
        } else if (key == "--no-csv") {
            o.csv.clear();
        } else if (key == "--quick") {
            // Scenes, engines and the CSV path are left as they were, so a quick run still appends
            // to the file unless told otherwise.
            o.sides = {2, 20};
            o.counts = {125};
            o.columnCounts = {500};
            o.playCounts = {100};
            o.steps = 100;
        } else {
            ok = false;
        }
        if (!ok) {
            std::fprintf(stderr, "bench_pile: bad argument %s\n", arg.c_str());
            return false;
        }
    }
    return true;
}

// One run of one engine. Runs that did not take place are kept too, with result.ran false, so that
// the table can give the reason.
struct Row {
    std::string scene;
    int side;
    std::string engine;
    std::string phase;  // "drop" or "asleep"
    int n;
    int steps;
    pile::RunResult result;
};

std::string CubeModel(int side) {
    return std::string(TUMBREL_SOURCE_DIR) + "/samples/models/cube" + std::to_string(side) + ".mqo";
}

// Passes the run to the engine's own function. Only Tumbrel takes a model file; Bullet and ODE get
// just the side length.
pile::RunResult RunEngine(const std::string& engine, const std::string& scene, int n, int side,
                          int steps) {
    if (scene == "play") {
        if (engine != "tumbrel") {
            pile::RunResult r;
            r.why = "the play scene runs in Tumbrel only";
            return r;
        }
        return pile::RunTumbrelPlay(n, steps, std::string(TUMBREL_SOURCE_DIR) + "/samples/models");
    }
    if (engine == "tumbrel") return pile::RunTumbrel(scene, n, side, steps, CubeModel(side));
    if (engine == "bullet") return pile::RunBullet(scene, n, side, steps, false);
    if (engine == "bullet-hull") return pile::RunBullet(scene, n, side, steps, true);
    // Whatever is left must be "ode", since Parse has already checked the names against the list.
    return pile::RunOde(scene, n, side, steps);
}

std::string Fixed(double v, int digits) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.*f", digits, v);
    return buf;
}

// A baseline of zero gives a dash instead of a division by zero; 3.0 against 2.0 gives "1.50".
std::string Ratio(double a, double b) { return b > 0 ? Fixed(a / b, 2) : "-"; }

std::string Today() {
    char buf[32];
    const std::time_t now = std::time(nullptr);
    // UTC, as the Z at the end says, so rows from machines in different time zones can be
    // compared.
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", std::gmtime(&now));
    return buf;
}

const char* EngineTitle(const std::string& e) {
    if (e == "tumbrel") return "Tumbrel";
    if (e == "bullet") return "Bullet box";
    if (e == "bullet-hull") return "Bullet hull";
    return "ODE";
}

// Prints the table for one scene and side from the rows of all runs. Rows of the "asleep" phase
// are left out; main reports them on their own line.
void PrintTable(const std::vector<Row>& rows, const std::string& scene, int side, int steps) {
    bool any = false;
    // A scene may have no rows at all, as play does when Tumbrel is not among the engines.
    // Returning here avoids a heading over an empty table.
    for (const Row& r : rows) any = any || (r.scene == scene && r.side == side && r.phase == "drop");
    if (!any) return;
    if (scene == "play") {
        std::printf("\nScene play (sample models, hand carrying a cube), %d steps, ms per step\n\n", steps);
    } else {
        std::printf("\nScene %s, cubes of side %d, %d steps from the drop, ms per step\n\n",
                    scene.c_str(), side, steps);
    }
    std::printf("| N | engine | mean | p50 | p95 | p99 | max | first 100 | mean/Bullet | p99/Bullet "
                "| mean height | resting | below floor | non-finite |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|---|---|---|---|---|\n");
    for (const Row& r : rows) {
        if (r.scene != scene || r.side != side || r.phase != "drop") continue;
        if (!r.result.ran) {
            // The reason takes the place of the figures, so this row has fewer cells than the
            // header.
            std::printf("| %d | %s | not run: %s |\n", r.n, EngineTitle(r.engine), r.result.why.c_str());
            continue;
        }
        const pile::RunResult* bullet = nullptr;
        // Finds the Bullet box run with the same scene, side and N, wherever it stands in rows, so
        // the order of --engines does not matter. The hull shapes are measured against it as well,
        // and the box row itself shows 1.00. Without such a run both ratios are dashes.
        for (const Row& b : rows) {
            if (b.scene == scene && b.side == side && b.n == r.n && b.engine == "bullet" &&
                b.phase == "drop" && b.result.ran)
                bullet = &b.result;
        }
        const pile::StepStats& s = r.result.stats;
        std::printf("| %d | %s | %.2f | %.2f | %.2f | %.2f | %.2f | %.2f | %s | %s | %.1f | %d | %d | %d |%s%s\n",
                    r.n, EngineTitle(r.engine), s.mean, s.p50, s.p95, s.p99, s.max, s.first100,
                    bullet ? Ratio(s.mean, bullet->stats.mean).c_str() : "-",
                    bullet ? Ratio(s.p99, bullet->stats.p99).c_str() : "-", r.result.meanHeight,
                    r.result.resting, r.result.belowFloor, r.result.nonFinite,
                    r.result.note.empty() ? "" : " ", r.result.note.c_str());
    }
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    // Exit code 2 means nothing was run because of the arguments or a missing model; 1 means the
    // runs finished but the CSV file could not be opened.
    if (!Parse(argc, argv, o)) return 2;
    // Looks for the models before the first run, so a missing one is reported at once and not
    // after long timings. Every side is checked, even if only Bullet or ODE will run.
    for (int side : o.sides) {
        std::ifstream probe(CubeModel(side));
        if (!probe) {
            std::fprintf(stderr, "bench_pile: no cube model of side %d (%s)\n", side, CubeModel(side).c_str());
            return 2;
        }
    }
    // The standard allows 0 here when the number cannot be found out.
    const unsigned cores = std::thread::hardware_concurrency();

    std::vector<Row> rows;
    for (const std::string& scene : o.scenes) {
        // All three choices are vectors in o, so the reference binds without a copy. Options must
        // outlive it, which it does here.
        const std::vector<int>& counts =
            scene == "pile" ? o.counts : scene == "columns" ? o.columnCounts : o.playCounts;
        // Play uses models of fixed size, so it runs once per count whatever --sides says.
        // PrintTable is called with the same 20 below; the two must agree or the play table
        // vanishes.
        const std::vector<int> sides = scene == "play" ? std::vector<int>{20} : o.sides;
        for (int side : sides) {
            for (int n : counts) {
                for (const std::string& engine : o.engines) {
                    if (scene == "play" && engine != "tumbrel") continue;
                    // Progress goes to stderr, so stdout can be redirected to keep only the
                    // report.
                    std::fprintf(stderr, "%s: %s, side %d, %d bodies, %d steps ...\n", scene.c_str(),
                                 engine.c_str(), side, n, o.steps);
                    rows.push_back({scene, side, engine, "drop", n, o.steps,
                                    RunEngine(engine, scene, n, side, o.steps)});
                }
            }
        }
    }
    bool wantTumbrel = false;
    for (const std::string& e : o.engines) wantTumbrel = wantTumbrel || e == "tumbrel";
    if (o.asleepN > 0 && wantTumbrel) {
        std::fprintf(stderr, "tumbrel, %d cubes asleep ...\n", o.asleepN);
        // The scene and side here equal those of a side-2 pile drop; only the phase keeps this row
        // out of that table. The steps recorded are the timed ones, without those spent getting
        // the pile to sleep.
        rows.push_back({"pile", 2, "tumbrel", "asleep", o.asleepN, o.asleepSteps,
                        pile::RunTumbrelAsleep(o.asleepN, 2, o.asleepSteps, o.asleepLimit, CubeModel(2))});
    }

    std::printf("bench_pile, %u cores, single thread%s%s\n", cores, o.label.empty() ? "" : ", ",
                o.label.c_str());
    for (const std::string& scene : o.scenes) {
        for (int side : scene == "play" ? std::vector<int>{20} : o.sides) PrintTable(rows, scene, side, o.steps);
    }
    std::printf("\nTumbrel's state after each run (equal hashes: the same results):\n");
    // Covers both phases, drop and asleep, but only Tumbrel, the one engine that fills in
    // stateHash.
    for (const Row& r : rows) {
        if (r.engine == "tumbrel" && r.result.ran)
            std::printf("  %s side %d N=%d %s: %016llx\n", r.scene.c_str(), r.side, r.n, r.phase.c_str(),
                        r.result.stateHash);
    }
    for (const Row& r : rows) {
        if (r.phase == "asleep") {
            if (r.result.ran)
                std::printf("\nTumbrel, %d cubes of side 2 all asleep: %.4f ms per step\n", r.n, r.result.stats.mean);
            else
                std::printf("\nTumbrel, %d cubes asleep: not run: %s\n", r.n, r.result.why.c_str());
        }
    }

    if (!o.csv.empty()) {
        // Append mode keeps the results of earlier runs. The tables are already printed by now, so
        // a failure here loses only the CSV rows.
        std::ofstream out(o.csv, std::ios::app);
        if (!out) {
            std::fprintf(stderr, "bench_pile: cannot write %s\n", o.csv.c_str());
            return 1;
        }
        // The position just after opening for append need not be the end, so it is moved there
        // before tellp tells whether the file is empty. Only an empty file gets the header.
        out.seekp(0, std::ios::end);
        if (out.tellp() == 0) {
            out << "date,label,cores,scene,side,engine,phase,n,steps,mean_ms,p50_ms,p95_ms,p99_ms,"
                   "max_ms,first100_ms,mean_height,bodies,resting,below_floor,non_finite\n";
        }
        // Taken once, so all rows of this run carry the same stamp and can be grouped by it.
        const std::string date = Today();
        for (const Row& r : rows) {
            if (!r.result.ran) continue;
            const pile::StepStats& s = r.result.stats;
            // The order must match the header above, and a changed column would not fit files that
            // already have the old header.
            out << date << ',' << o.label << ',' << cores << ',' << r.scene << ',' << r.side << ','
                << r.engine << ',' << r.phase << ',' << r.n << ',' << r.steps << ','
                << Fixed(s.mean, 3) << ',' << Fixed(s.p50, 3) << ',' << Fixed(s.p95, 3) << ','
                << Fixed(s.p99, 3) << ',' << Fixed(s.max, 3) << ',' << Fixed(s.first100, 3) << ','
                << Fixed(r.result.meanHeight, 2) << ',' << r.result.bodies << ',' << r.result.resting
                << ',' << r.result.belowFloor << ',' << r.result.nonFinite << '\n';
        }
        std::printf("\nAppended to %s\n", o.csv.c_str());
    }
    return 0;
}
