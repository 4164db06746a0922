// Times the firmware check an upgrade makes before the radio is touched
// (CheckFirmware: every record read and checked, the file's SHA-256 taken)
// on one file, and prints the best wall time of RUNS runs in milliseconds
// and the digest found. benchmarks/firmware_check.sh builds it from two trees
// and compares them.
//
//   firmware_check_benchmark FILE [RUNS]
#include "UpgradeJob.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

class LastBox final : public IMessageSink {
public:
    void Show(const BoxContent& box) override { text = box.text + " " + box.detail; }
    std::string text;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: firmware_check_benchmark FILE [RUNS]\n");
        return 2;
    }
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    double best = 0;
    std::string digest;
    for (int run = 0; run < runs; ++run) {
        LastBox box;
        NullProgress progress;
        CheckedFirmware checked;
        const auto start = std::chrono::steady_clock::now();
        // The context as a job is handed it, built the way both trees take.
        CRadioLink link;
        const CMessages messages(Program::Kindlemark, box);
        const JobContext context{PlatformPorts(), link, messages, progress, "none"};
        const bool ok = CheckFirmware(context, argv[1], checked);
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (!ok) {
            std::fprintf(stderr, "the check failed: %s\n", box.text.c_str());
            return 1;
        }
        best = run == 0 ? ms : std::min(best, ms);
        digest = checked.sha256;
    }
    std::printf("%.1f %s\n", best, digest.c_str());
    return 0;
}
