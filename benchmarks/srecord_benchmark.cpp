// Reading an S-record file the ways the programs do: validating it whole,
// streaming its records (the firmware stage), and decoding it into an image
// (the codeplug load). Throughput is counted in bytes of the file.
//
//   srecord_benchmark FILE [benchmark options]
//
// benchmarks/measure.sh runs it on a 40 MB file next to objcopy and srec_cat.
#include "SRecord.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

std::string gPath;
std::uint64_t gFileBytes = 0;

void Count(benchmark::State& state) { state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * gFileBytes)); }

// One pass that checks every record (the check before the radio is touched).
void Validate(benchmark::State& state)
{
    SRecordFile file(0);
    if (!file.Open(gPath)) {
        state.SkipWithError(file.LastError().c_str());
        return;
    }
    for (auto _ : state) {
        std::uint32_t records = 0;
        if (!file.Validate(records))
            state.SkipWithError(file.LastError().c_str());
        benchmark::DoNotOptimize(records);
    }
    Count(state);
}

// Validating, then decoding every record in a second pass, as the upgrade
// checks a file and then streams it.
void ValidateAndStream(benchmark::State& state)
{
    SRecordFile file(0);
    if (!file.Open(gPath)) {
        state.SkipWithError(file.LastError().c_str());
        return;
    }
    std::vector<std::uint8_t> data(kSRecordMaxData);
    for (auto _ : state) {
        if (!file.Validate())
            state.SkipWithError(file.LastError().c_str());
        SRecord record;
        record.data = data.data();
        std::uint64_t sum = 0;
        while (file.ReadRecord(record) == SRecordStatus::Ok)
            sum += record.length + record.data[0];
        benchmark::DoNotOptimize(sum);
        file.Rewind();
    }
    Count(state);
}

// Decoding the whole file into one image, checking each record on the way.
void DecodeImage(benchmark::State& state)
{
    SRecordFile file(0);
    if (!file.Open(gPath)) {
        state.SkipWithError(file.LastError().c_str());
        return;
    }
    std::vector<std::uint8_t> image(static_cast<std::size_t>(gFileBytes / 2));
    for (auto _ : state) {
        SRecordImage decoded{image.data(), 0};
        if (!file.DecodeAll(decoded, static_cast<std::uint32_t>(image.size())))
            state.SkipWithError(file.LastError().c_str());
        benchmark::DoNotOptimize(decoded.length);
        file.Rewind();
    }
    Count(state);
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FILE [benchmark options]\n", argv[0]);
        return 2;
    }
    gPath = argv[1];
    std::error_code error;
    gFileBytes = std::filesystem::file_size(gPath, error);
    if (error) {
        std::fprintf(stderr, "cannot read %s: %s\n", gPath.c_str(), error.message().c_str());
        return 2;
    }
    benchmark::RegisterBenchmark("Validate", Validate)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("ValidateAndStream", ValidateAndStream)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("DecodeImage", DecodeImage)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
