// tumbrel-soak [--steps N] [--seed S] [--samples DIR] [--max-growth-mib M]
//              [--strict-floor]
//
// Runs the demo scene and a randomised scene for N steps each (100000 by
// default) under random hand and player input, and checks the world after
// every step: every number of every body finite, no body's centre more
// than 0.5 below the floor or beyond a wall, no surface vertex more than
// 0.5 beyond a wall. Surface vertices more than 0.5 below the floor are
// counted and reported (a violation with --strict-floor). The resident set size is
// sampled every 1000 steps; its growth from the first sample to the last
// must stay within M MiB (8 by default). Prints its figures; exits 1 on
// the first violation, 2 on bad arguments.
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <exception>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "soak_checks.h"
#include "soak_scenes.h"
#include "tumbrel/tumbrel.h"

namespace {

struct Options {
    long long steps = 100000;
    unsigned seed = 1;
    std::string samples = TUMBREL_SOAK_SOURCE_DIR "/samples";
    double maxGrowthMiB = 8;
    bool strictFloor = false;
};

bool ParseOptions(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        char* end = nullptr;
        if (a == "--steps" && hasValue) {
            o.steps = std::strtoll(argv[++i], &end, 10);
            if (*end || o.steps < 1) return false;
        } else if (a == "--seed" && hasValue) {
            o.seed = static_cast<unsigned>(std::strtoul(argv[++i], &end, 10));
            if (*end) return false;
        } else if (a == "--strict-floor") {
            o.strictFloor = true;
        } else if (a == "--samples" && hasValue) {
            o.samples = argv[++i];
        } else if (a == "--max-growth-mib" && hasValue) {
            o.maxGrowthMiB = std::strtod(argv[++i], &end);
            if (*end || !(o.maxGrowthMiB >= 0)) return false;
        } else {
            return false;
        }
    }
    return true;
}

constexpr long long kMemoryPeriod = 1000;

double MiB(int64_t bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0); }

// Runs one world for the given steps; false on a violation.
bool Soak(const char* name, const Options& o, soak::RandomHost& host) {
    const long long steps = o.steps;
    soak::Extremes seen;
    int64_t firstRss = 0;
    int64_t lastRss = 0;
    int64_t peakRss = 0;
    const auto start = std::chrono::steady_clock::now();
    std::string problem;
    long long step = 0;
    for (; step < steps && problem.empty(); ++step) {
        host.BeforeStep();
        TB_Oparation();
        problem = soak::CheckWorld(seen, o.strictFloor);
        if ((step + 1) % kMemoryPeriod == 0 || step + 1 == steps) {
            lastRss = soak::ResidentBytes();
            if (firstRss == 0) firstRss = lastRss;
            if (lastRss > peakRss) peakRss = lastRss;
        }
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double growth = MiB(lastRss - firstRss);
    std::printf("%s: %lld steps in %.1f s (%.0f steps/s), %d bodies at the end\n", name, step,
                seconds, static_cast<double>(step) / seconds, TB_GetRigitNum());
    std::printf("  hand: %" PRId64 " picks, %" PRId64 " steps holding; churn: %" PRId64
                " deleted, %" PRId64 " models added, %" PRId64 " clears\n",
                host.picks, host.holds, host.deletions, host.additions, host.clears);
    std::printf("  lowest surface vertex y %.4f (%lld body-steps with a vertex more than %.1f below "
                "the floor), widest |x| or |z| %.4f, largest |coordinate| %.1f\n",
                seen.lowestVertex, seen.floorDips, soak::kFloorSlack, seen.widestVertex,
                seen.largestCoordinate);
    std::printf("  resident set: %.2f MiB at step %lld, %.2f MiB at the end, peak %.2f MiB, "
                "growth %.2f MiB\n",
                MiB(firstRss), std::min(steps, kMemoryPeriod), MiB(lastRss), MiB(peakRss), growth);
    if (!problem.empty()) {
        std::printf("  VIOLATION after step %lld: %s\n", step - 1, problem.c_str());
        return false;
    }
    if (growth > o.maxGrowthMiB) {
        std::printf("  VIOLATION: the resident set grew by %.2f MiB (limit %.2f)\n", growth,
                    o.maxGrowthMiB);
        return false;
    }
    return true;
}

const char kUsage[] =
    "usage: tumbrel-soak [--steps N] [--seed S] [--samples DIR] "
    "[--max-growth-mib M] [--strict-floor]\n";

int Run(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    Options o;
    if (!ParseOptions(argc, argv, o)) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    std::printf("tumbrel-soak: %lld steps per scene, seed %u\n", o.steps, o.seed);
    std::mt19937 rng(o.seed);
    const std::vector<std::string> models = soak::ModelFiles(o.samples + "/models");
    if (models.empty()) {
        std::fprintf(stderr, "no model files in %s/models\n", o.samples.c_str());
        return 2;
    }
    bool ok = true;

    TB_RigitEnd();
    std::string error;
    if (!soak::SetUpDemo(o.samples + "/scenes/demo.scene", error)) {
        std::fprintf(stderr, "demo scene: %s\n", error.c_str());
        return 2;
    }
    {
        soak::RandomHost host(rng, models, false);
        ok = Soak("demo scene", o, host) && ok;
    }

    TB_RigitEnd();
    soak::SetUpRandom(models, rng);
    {
        soak::RandomHost host(rng, models, true);
        ok = Soak("random scene", o, host) && ok;
    }
    TB_RigitEnd();
    std::printf("%s\n", ok ? "soak passed" : "soak FAILED");
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return Run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tumbrel-soak: internal error: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "tumbrel-soak: internal error\n");
    }
    return 2;
}
