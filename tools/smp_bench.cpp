// smp_bench [--depth D] [--hash MB] [--threads LIST] [--rounds R] [--weights FILE]
// Time to depth on several threads: 20 positions from play, each searched to
// a fixed depth from an empty hashtable with 1 thread and with each count of
// LIST (default 2,4,8). Prints the time and value per position and count, then for each
// count the speed-up over one thread (total time, and the geometric mean of
// the per-position ratios) beside the speed-up the hashtable's size steering
// assumes for it, the process CPU time while idle afterwards, and the load
// average when the host reports one.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/game/fen_read.h"
#include "os/clock.h"
#include "app/control/time_allocation.h"
#include "tools/tool_engine.h"

static const char* const POSITIONS[] = {
    "W:W31,32,33,34,35,36,37,38,39,40,41,42,43,44,45,46,47,48,49,50:B1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20",
    "W:W30,31,33,35,36,37,38,40,41,42,43,44,45,46,47,48,49,50:B1,2,3,4,5,6,7,8,10,11,12,13,14,15,16,17,18,20",
    "W:W25,27,28,31,33,35,36,38,40,41,43,44,45,46,47,48,50:B1,2,4,5,6,7,8,10,12,13,14,15,16,17,18,20,23",
    "W:W25,27,31,34,35,36,37,39,42,43,45,46,47,50:B1,5,6,7,9,10,11,13,14,15,16,17,20,30",
    "B:WK2,28,30,34,36,39,47,50:B5,6,13,16,19,20,21,23",
    "W:W32,34,35,36,37,38,39,40,41,42,43,44,45,46,47,48,49,50:B1,2,3,4,5,6,8,9,10,11,13,14,15,16,18,19,20,21",
    "W:W31,32,34,35,36,37,39,40,41,43,44,45,46,47,48,49:B1,4,5,6,7,8,9,10,11,13,14,15,16,19,21,28",
    "W:W26,32,35,36,37,38,39,40,41,43,44,45,46,49:B1,4,5,6,9,10,11,14,15,16,17,19,21,28,34",
    "W:W27,29,32,33,35,36,37,38,39,40,41,42,43,45,46,47,48,49,50:B1,2,3,4,5,6,7,8,9,11,12,13,14,15,16,17,18,19,20",
    "W:W27,30,31,32,33,34,35,37,38,41,43,44,45,46,47,48,50:B1,2,3,5,6,7,9,10,11,14,15,16,17,18,19,23,25",
    "W:W27,29,31,32,34,35,36,37,39,42,43,45,46,48,50:B1,6,7,8,9,11,13,14,15,16,18,20,21,25,30",
    "W:W31,35,36,37,38,39,40,41,42,43,44,45,46,47,48,49,50:B1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,19,29,32",
    "W:W27,31,32,34,35,36,39,42,44,45,46,47,48,49,50:B1,3,4,5,6,7,8,10,11,12,14,15,16,17,20,24",
    "W:W27,31,32,33,34,35,36,37,39,40,41,43,44,45,49:B1,5,6,7,8,10,11,12,14,16,17,18,19,20,24,25",
    "W:W24,31,32,36,37,38,39,40,41,42,43,44,45,46,47,48,49,50:B1,2,3,4,5,6,7,8,9,10,11,12,13,15,16,18,19,21",
    "W:W28,29,35,36,39,41,42,43,45,46,47,48,49,50:B1,2,3,4,5,6,7,8,10,11,13,15,16,17,30",
    "W:W25,29,31,36,42,43,45,46,47,48,49,50:B1,3,4,5,6,7,8,15,16,19,22,24",
    "W:W27,29,30,32,34,35,36,37,38,39,41,42,43,44,45,46,47,48,49,50:B1,2,3,4,5,6,7,8,9,10,11,12,14,15,16,18,19,21,23,24",
    "W:W26,27,29,30,31,32,34,35,36,39,40,41,43,45,46,47,48,49,50:B3,4,5,6,7,8,9,11,12,13,14,15,16,17,18,19,21,25,28",
    "W:W26,28,29,30,31,33,34,35,36,40,41,43,44,45,46,48:B3,4,6,7,8,9,11,12,13,14,16,18,19,20,21,25",
};
constexpr int POSITION_COUNT = sizeof POSITIONS / sizeof POSITIONS[0];

static void print_load() {
    FILE* f = fopen("/proc/loadavg", "r");
    if (!f) return;
    char line[128] = "";
    if (fgets(line, sizeof line, f)) printf("load average: %s", line);
    fclose(f);
}

int main(int argc, char** argv) {
    int depth = 13;
    int hash_mb = 64;
    int rounds = 1;
    std::vector<int> counts = {2, 4, 8};
    const char* weights_path = "data/weights.bin";
    for (int i = 1; i < argc; ++i) {
        bool has_value = i + 1 < argc;
        if (!strcmp(argv[i], "--depth") && has_value)
            depth = atoi(argv[++i]);
        else if (!strcmp(argv[i], "--hash") && has_value)
            hash_mb = atoi(argv[++i]);
        else if (!strcmp(argv[i], "--rounds") && has_value)
            rounds = atoi(argv[++i]);
        else if (!strcmp(argv[i], "--weights") && has_value)
            weights_path = argv[++i];
        else if (!strcmp(argv[i], "--threads") && has_value) {
            counts.clear();
            for (char* s = argv[++i]; *s;) {
                counts.push_back((int)strtol(s, &s, 10));
                if (*s == ',') ++s;
                else if (*s) break;
            }
        } else {
            fprintf(stderr, "usage: smp_bench [--depth D] [--hash MB] [--threads LIST] [--rounds R] [--weights FILE]\n");
            return 2;
        }
    }
    if (!init_tool_engine("smp_bench", weights_path, hash_mb)) return 1;
    std::vector<int> all = {1};
    for (int c : counts)
        if (c > 1 && c <= search_threads_available()) all.push_back(c);
    printf("threads available: %d, depth %d, %d positions, %d round(s)\n", search_threads_available(), depth,
           POSITION_COUNT, rounds);
    print_load();

    // ms[count index][position], summed over the rounds.
    std::vector<std::vector<double>> ms(all.size(), std::vector<double>(POSITION_COUNT, 0.0));
    std::vector<double> nodes(all.size(), 0.0);
    static SearchJob job;
    for (int r = 0; r < rounds; ++r) {
        for (int i = 0; i < POSITION_COUNT; ++i) {
            if (parse_fen(POSITIONS[i], job.root, job.side) != 0) {
                fprintf(stderr, "smp_bench: bad position %d\n", i + 1);
                return 1;
            }
            printf("%3d", i + 1);
            // Counts alternate per position, so a change in the machine's
            // load falls on all of them alike.
            for (size_t c = 0; c < all.size(); ++c) {
                // An empty table for every search, cleared in place: a newly
                // mapped table would fault its pages in during the search, and
                // threads that fault together wait for each other.
                clear_hashtable();
                EngineOptions options = take_engine_options();
                options.search_threads = (u32)all[c];
                u32 t = run_tool_search("smp_bench", job, measuring_limits(depth, 1e9), options);
                ms[c][i] += t;
                nodes[c] += (double)sum_thread_nodes();
                printf(" %8u %5d", t, job.value);
            }
            printf("\n");
            fflush(stdout);
        }
    }
    printf("%7s %10s %12s %10s %10s %8s %8s\n", "threads", "total s", "nodes", "speed-up", "geo mean", "table",
           "of table");
    double base = 0;
    for (double t : ms[0]) base += t;
    for (size_t c = 0; c < all.size(); ++c) {
        double total = 0, log_sum = 0;
        for (int i = 0; i < POSITION_COUNT; ++i) {
            total += ms[c][i];
            log_sum += std::log((ms[0][i] > 0 ? ms[0][i] : 1) / (ms[c][i] > 0 ? ms[c][i] : 1));
        }
        double speedup = base / (total > 0 ? total : 1);
        double geo = std::exp(log_sum / POSITION_COUNT);
        double table = thread_speedup[all[c]];
        printf("%7d %10.2f %12.0f %10.2f %10.2f %8.2f %7.0f%%\n", all[c], total / 1000.0, nodes[c], speedup, geo,
               table, 100.0 * speedup / table);
    }
    // Between searches the helpers sleep on their events.
    os_sleep_ms(100);
    u64 cpu_before = os_process_cpu_ms();
    os_sleep_ms(2000);
    printf("process CPU time in 2 s idle after the searches: %llu ms (%d helper threads parked)\n",
           (unsigned long long)(os_process_cpu_ms() - cpu_before), parked_helper_count());
    print_load();
    return 0;
}
