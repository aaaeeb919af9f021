// bench_pile: time per step of a pile of cubes in Tumbrel, Bullet and ODE
// in the same run, with a sanity line per run, written to a CSV file.
//
//   bench_pile [--n=125,512,1000,2000,5000] [--steps=600]
//              [--engines=tumbrel,bullet,ode] [--asleep-n=5000]
//              [--asleep-steps=200] [--asleep-limit=20000]
//              [--label=TEXT] [--csv=FILE | --no-csv] [--quick]
//
// --quick is --n=125,512 --steps=100 --asleep-n=512. --asleep-n=0 skips
// the asleep pile.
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

struct Options {
    std::vector<int> counts = {125, 512, 1000, 2000, 5000};
    int steps = 600;
    std::vector<std::string> engines = {"tumbrel", "bullet", "ode"};
    int asleepN = 5000;
    int asleepSteps = 200;
    int asleepLimit = 20000;
    std::string label;
    std::string csv = std::string(TUMBREL_SOURCE_DIR) + "/bench/results/pile.csv";
};

std::vector<std::string> Split(const std::string& text) {
    std::vector<std::string> parts;
    std::stringstream in(text);
    std::string part;
    while (std::getline(in, part, ',')) {
        if (!part.empty()) parts.push_back(part);
    }
    return parts;
}

bool ParseInt(const std::string& text, int* out) {
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || v < 0 || v > 1000000) return false;
    *out = static_cast<int>(v);
    return true;
}

bool Parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const std::size_t eq = arg.find('=');
        const std::string key = arg.substr(0, eq);
        const std::string value = eq == std::string::npos ? "" : arg.substr(eq + 1);
        bool ok = true;
        if (key == "--n") {
            o.counts.clear();
            for (const std::string& s : Split(value)) {
                int n = 0;
                ok = ok && ParseInt(s, &n) && n > 0;
                o.counts.push_back(n);
            }
            ok = ok && !o.counts.empty();
        } else if (key == "--steps") {
            ok = ParseInt(value, &o.steps) && o.steps > 0;
        } else if (key == "--engines") {
            o.engines = Split(value);
            for (const std::string& e : o.engines) ok = ok && (e == "tumbrel" || e == "bullet" || e == "ode");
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
            o.counts = {125, 512};
            o.steps = 100;
            o.asleepN = 512;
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

struct Row {
    std::string engine;
    std::string phase;  // "drop" or "asleep"
    int n;
    int steps;
    pile::RunResult result;
};

pile::RunResult RunEngine(const std::string& engine, int n, int steps, const std::string& cube) {
    if (engine == "tumbrel") return pile::RunTumbrel(n, steps, cube);
    if (engine == "bullet") return pile::RunBullet(n, steps);
    return pile::RunOde(n, steps);
}

std::string Ms(const pile::RunResult& r) {
    if (!r.ran) return "-";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3f", r.msPerStep);
    return buf;
}

std::string Ratio(const pile::RunResult* a, const pile::RunResult* b) {
    if (!a || !b || !a->ran || !b->ran || b->msPerStep <= 0) return "-";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", a->msPerStep / b->msPerStep);
    return buf;
}

std::string Today() {
    char buf[32];
    const std::time_t now = std::time(nullptr);
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", std::gmtime(&now));
    return buf;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (!Parse(argc, argv, o)) return 2;
    const std::string cube = std::string(TUMBREL_SOURCE_DIR) + "/samples/models/cube2.mqo";
    const unsigned cores = std::thread::hardware_concurrency();

    std::vector<Row> rows;
    for (int n : o.counts) {
        for (const std::string& engine : o.engines) {
            std::fprintf(stderr, "%s, %d cubes, %d steps ...\n", engine.c_str(), n, o.steps);
            rows.push_back({engine, "drop", n, o.steps, RunEngine(engine, n, o.steps, cube)});
        }
    }
    bool wantTumbrel = false;
    for (const std::string& e : o.engines) wantTumbrel = wantTumbrel || e == "tumbrel";
    if (o.asleepN > 0 && wantTumbrel) {
        std::fprintf(stderr, "tumbrel, %d cubes asleep ...\n", o.asleepN);
        rows.push_back({"tumbrel", "asleep", o.asleepN, o.asleepSteps,
                        pile::RunTumbrelAsleep(o.asleepN, o.asleepSteps, o.asleepLimit, cube)});
    }

    std::printf("Pile of cubes of side 2, %d steps from the drop, ms per step (%u cores%s%s)\n",
                o.steps, cores, o.label.empty() ? "" : ", ", o.label.c_str());
    std::printf("%7s %10s %10s %10s %10s %10s\n", "N", "Tumbrel", "Bullet", "ODE", "T/Bullet",
                "T/ODE");
    for (int n : o.counts) {
        std::map<std::string, const pile::RunResult*> by;
        for (const Row& r : rows) {
            if (r.n == n && r.phase == "drop") by[r.engine] = &r.result;
        }
        auto ms = [&](const char* e) { return by.count(e) ? Ms(*by[e]) : std::string("-"); };
        auto get = [&](const char* e) { return by.count(e) ? by[e] : nullptr; };
        std::printf("%7d %10s %10s %10s %10s %10s\n", n, ms("tumbrel").c_str(), ms("bullet").c_str(),
                    ms("ode").c_str(), Ratio(get("tumbrel"), get("bullet")).c_str(),
                    Ratio(get("tumbrel"), get("ode")).c_str());
    }
    std::printf("\nSanity (after the timed steps):\n");
    for (const Row& r : rows) {
        if (!r.result.ran) {
            std::printf("  %-8s %-6s N=%-5d not run: %s\n", r.engine.c_str(), r.phase.c_str(), r.n,
                        r.result.why.c_str());
            continue;
        }
        std::printf("  %-8s %-6s N=%-5d %d bodies, %d resting, %d below the floor, %d non-finite\n",
                    r.engine.c_str(), r.phase.c_str(), r.n, r.result.bodies, r.result.resting,
                    r.result.belowFloor, r.result.nonFinite);
    }
    for (const Row& r : rows) {
        if (r.phase == "asleep" && r.result.ran) {
            std::printf("\nTumbrel, %d cubes all asleep: %.4f ms per step\n", r.n, r.result.msPerStep);
        }
    }

    if (!o.csv.empty()) {
        std::ofstream out(o.csv, std::ios::app);
        if (!out) {
            std::fprintf(stderr, "bench_pile: cannot write %s\n", o.csv.c_str());
            return 1;
        }
        out.seekp(0, std::ios::end);
        if (out.tellp() == 0) {
            out << "date,label,cores,engine,phase,n,steps,ms_per_step,bodies,resting,below_floor,"
                   "non_finite\n";
        }
        const std::string date = Today();
        for (const Row& r : rows) {
            if (!r.result.ran) continue;
            out << date << ',' << o.label << ',' << cores << ',' << r.engine << ',' << r.phase << ','
                << r.n << ',' << r.steps << ',' << Ms(r.result) << ',' << r.result.bodies << ','
                << r.result.resting << ',' << r.result.belowFloor << ',' << r.result.nonFinite
                << '\n';
        }
        std::printf("\nAppended to %s\n", o.csv.c_str());
    }
    return 0;
}
