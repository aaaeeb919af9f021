// bench_threads: the step on 1, 2, 4, 8 threads and the machine's count,
// side by side in one run, on a level of many groups (N = 2000 and 10000)
// and on one pile at the game's scale and at the stress scale. Per run:
// mean, p99 and max step, groups with awake bodies per step, groups that
// met and ran again per step, and the speed-up against one thread. The
// results are the same bits for every count (the tests check that).
//
//   bench_threads [--steps N] [--scenes level2000,level10000,pile,stress]
//                 [--threads 1,2,4,8] [--repeat R] [--csv FILE] [--steps-csv FILE]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "level.h"
#include "step/threaded_pairs.h"
#include "tumbrel/tumbrel.h"
#include "tumbrel/tumbrel_ext.h"

namespace {

// One row of the table in main. The name does more than label the output: Run picks the builder
// and the cube side from it.
struct Scene {
    std::string name;
    int n;
    int steps;  // default steps
};

struct Figures {
    double mean = 0, p99 = 0, max = 0;
    double groups = 0, reruns = 0, kept = 0;
    int asleep = 0, bodies = 0;
    std::vector<double> best;  // each step's least time
};

// One run's step times and counts.
struct Run1 {
    std::vector<double> ms;
    double groups = 0, reruns = 0, kept = 0;
    int asleep = 0, bodies = 0;
};

Run1 Run(const Scene& scene, int threads, int steps) {
    TB_RigitEnd();
    TBX_SetThreadCount(threads);
    const std::string models = std::string(TUMBREL_SOURCE_DIR) + "/samples/models";
    if (scene.name.rfind("level", 0) == 0) {
        bench::BuildLevel(scene.n, models);
    } else {
        bench::BuildPile(scene.n, scene.name == "stress" ? 2 : 20, models);
    }
    tb::ResetThreadedStepCounts();
    std::vector<double> ms;
    ms.reserve(steps);
    for (int s = 0; s < steps; ++s) {
        const auto t0 = std::chrono::steady_clock::now();
        TB_Oparation();
        const auto t1 = std::chrono::steady_clock::now();
        ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    }
    Run1 f;
    f.ms = ms;
    const tb::ThreadedStepCounts& c = tb::GetThreadedStepCounts();
    f.groups = static_cast<double>(c.groups) / steps;
    f.reruns = static_cast<double>(c.reruns) / steps;
    // Share of the threaded steps that kept the groups of the step before.
    f.kept = c.threadedSteps ? static_cast<double>(c.reusedGroupings) / c.threadedSteps : 0;
    f.bodies = TB_GetRigitNum();
    for (int id = 0; id < f.bodies; ++id) {
        TB_Vec3d p, u;
        int rest = 0;
        TB_GetRigitStat(id, &p, &u, &rest);
        if (rest > 30) ++f.asleep;
    }
    TB_RigitEnd();
    TBX_SetThreadCount(1);
    return f;
}

// Mean, p99 and max of the steps' times, each step's time the least of the
// runs: every run does the same work step by step (the same bits), so the
// least time is the one the machine's other load disturbed least.
Figures Summarise(const std::vector<Run1>& runs) {
    const Run1& last = runs.back();
    std::vector<double> best = last.ms;
    for (const Run1& r : runs) {
        for (std::size_t s = 0; s < best.size(); ++s) best[s] = std::min(best[s], r.ms[s]);
    }
    Figures f;
    for (double v : best) f.mean += v;
    f.mean /= static_cast<double>(best.size());
    std::vector<double> sorted = best;
    std::sort(sorted.begin(), sorted.end());
    f.p99 = sorted[std::min<std::size_t>(sorted.size() - 1, (sorted.size() * 99) / 100)];
    f.max = sorted.back();
    f.groups = last.groups;
    f.reruns = last.reruns;
    f.kept = last.kept;
    f.asleep = last.asleep;
    f.bodies = last.bodies;
    f.best = best;
    return f;
}

// Keeps empty pieces: "1,,2" gives three strings and an empty input gives one. The callers deal
// with them: an empty thread count reads as 0 and is dropped, while an empty scene name is
// reported as unknown.
std::vector<std::string> Split(const std::string& s) {
    std::vector<std::string> out;
    std::size_t start = 0;
    // The test is <= so that a comma at the very end still yields its last, empty piece.
    while (start <= s.size()) {
        const std::size_t comma = s.find(',', start);
        out.push_back(s.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    int steps = 0;
    std::string sceneList = "level2000,level10000,pile,stress";
    const int hardware = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    std::string threadList = "1,2,4,8," + std::to_string(hardware);
    std::string csv, stepsCsv;
    int repeat = 3;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 < argc && arg == "--steps") {
            steps = std::atoi(argv[++i]);
        } else if (i + 1 < argc && arg == "--scenes") {
            sceneList = argv[++i];
        } else if (i + 1 < argc && arg == "--threads") {
            threadList = argv[++i];
        } else if (i + 1 < argc && arg == "--csv") {
            csv = argv[++i];
        } else if (i + 1 < argc && arg == "--steps-csv") {
            stepsCsv = argv[++i];
        } else if (i + 1 < argc && arg == "--repeat") {
            repeat = std::max(1, std::atoi(argv[++i]));
        } else {
            std::fprintf(stderr,
                         "usage: bench_threads [--steps N] [--scenes level2000,level10000,pile,stress]"
                         " [--threads 1,2,4,8] [--repeat R] [--csv FILE] [--steps-csv FILE]\n");
            return 2;
        }
    }
    const Scene known[] = {{"level2000", 2000, 600}, {"level10000", 10000, 300},
                           {"pile", 1000, 600},      {"stress", 1000, 600}};
    std::vector<int> counts;
    for (const std::string& t : Split(threadList)) {
        const int n = std::atoi(t.c_str());
        if (n >= 1 && std::find(counts.begin(), counts.end(), n) == counts.end()) counts.push_back(n);
    }
    if (counts.empty() || counts[0] != 1) counts.insert(counts.begin(), 1);
    std::FILE* out = csv.empty() ? nullptr : std::fopen(csv.c_str(), "w");
    if (!csv.empty() && !out) {
        std::fprintf(stderr, "bench_threads: cannot write %s\n", csv.c_str());
        return 1;
    }
    std::FILE* stepsOut = stepsCsv.empty() ? nullptr : std::fopen(stepsCsv.c_str(), "w");
    if (!stepsCsv.empty() && !stepsOut) {
        std::fprintf(stderr, "bench_threads: cannot write %s\n", stepsCsv.c_str());
        return 1;
    }
    if (stepsOut) std::fprintf(stepsOut, "scene,threads,step,ms\n");
    if (out) std::fprintf(out, "scene,bodies,steps,threads,hardware_threads,mean_ms,p99_ms,max_ms,busy_groups_per_step,reruns_per_step,groups_kept,speedup_mean,speedup_p99,asleep_at_end\n");
    std::printf("hardware threads: %d\n", hardware);
    for (const std::string& name : Split(sceneList)) {
        const Scene* scene = nullptr;
        for (const Scene& s : known) {
            if (s.name == name) scene = &s;
        }
        if (!scene) {
            std::fprintf(stderr, "bench_threads: unknown scene %s\n", name.c_str());
            return 2;
        }
        const int n = steps > 0 ? steps : scene->steps;
        std::printf("\n%s (%d bodies asked, %d steps, each step's least time of %d runs)\n",
                    scene->name.c_str(), scene->n, n, repeat);
        std::printf("threads   mean ms    p99 ms    max ms   groups/step  reruns/step  kept  x mean  x p99  asleep\n");
        // The thread counts take turns, run after run, so that a slow spell
        // of the machine falls on all of them alike.
        std::vector<std::vector<Run1>> runs(counts.size());
        for (int r = 0; r < repeat; ++r) {
            for (std::size_t c = 0; c < counts.size(); ++c) runs[c].push_back(Run(*scene, counts[c], n));
        }
        Figures one;
        for (std::size_t c = 0; c < counts.size(); ++c) {
            const int threads = counts[c];
            const Figures f = Summarise(runs[c]);
            if (threads == 1) one = f;
            if (stepsOut) {
                for (std::size_t s = 0; s < f.best.size(); ++s) {
                    std::fprintf(stepsOut, "%s,%d,%zu,%.4f\n", scene->name.c_str(), threads, s, f.best[s]);
                }
            }
            std::printf("%7d %9.3f %9.3f %9.3f %12.1f %12.3f %5.2f %7.2f %6.2f %7d/%d\n", threads,
                        f.mean, f.p99, f.max, f.groups, f.reruns, f.kept, f.mean / one.mean, f.p99 / one.p99,
                        f.asleep, f.bodies);
            std::fflush(stdout);
            if (out) {
                std::fprintf(out, "%s,%d,%d,%d,%d,%.4f,%.4f,%.4f,%.2f,%.4f,%.3f,%.3f,%.3f,%d\n",
                             scene->name.c_str(), f.bodies, n, threads, hardware, f.mean, f.p99,
                             f.max, f.groups, f.reruns, f.kept, f.mean / one.mean, f.p99 / one.p99,
                             f.asleep);
            }
        }
    }
    if (out) std::fclose(out);
    if (stepsOut) std::fclose(stepsOut);
    return 0;
}
