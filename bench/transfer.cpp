// Upload and download throughput over loopback HTTPS, and how much the
// process's resident memory grows while a transfer runs. Files of 20 MB and
// 200 MB: the growth must not depend on the file size, since both directions
// stream through fixed buffers.
#include <benchmark/benchmark.h>

#include <atomic>
#include <fstream>
#include <thread>

#include <unistd.h>

#include "state/network_config.h"
#include "net/transfer.h"
#include "net/transfer_test_server.h"

namespace {

using namespace transfer_test;
namespace fs = std::filesystem;

// Times whole transfers on the benchmark thread while a second thread samples the process's
// resident memory. Both benchmarks share one server and one scratch folder, made on first use.
// Uploads read a file written before the timed loop; for downloads the server generates as many
// bytes as the requested id asks for. The server runs in this process, so the reported growth, the
// largest of the iterations, includes its memory too.
long resident_kib() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  // The second field counts pages: with 4096-byte pages the factor is 4, so 2560 pages are 10240
  // KiB.
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Samples resident memory while `work` runs; returns the peak growth in KiB.
template <class F>
long peak_growth_kib(F&& work) {
  long base = resident_kib();
  std::atomic<bool> done{false};
  std::atomic<long> peak{base};
  std::thread sampler([&] {
    while (!done) {
      long now = resident_kib();
      // A plain compare and store is enough, as only the sampler writes the peak.
      if (now > peak) peak = now;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  work();
  done = true;
  // The join makes the last sample final before the peak is read. A spike shorter than the 2 ms
  // pause can be missed.
  sampler.join();
  return peak - base;
}

struct Setup {
  TransferTestServer server;
  fs::path dir = fs::temp_directory_path() / ("kestrune-bench-" + std::to_string(::getpid()));
  std::shared_ptr<std::atomic<bool>> abort = std::make_shared<std::atomic<bool>>(false);
  Setup() {
    fs::create_directories(dir);
    server.on_request([](const RecordedRequest& r) {
      if (r.method == "POST") return Answer{200, "AbCdEfGhIjKlMnOpQrStUvWxYz0123456789abcd"};
      Answer a;
      // Leading zeros do no harm: "0020000000" is read as 20,000,000.
      a.generated_size = std::stoull(r.target.substr(r.target.size() - 10));
      return a;
    });
  }
  ~Setup() {
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }
  MediaJobContext context() {
    return MediaJobContext{UiEventSink{}, server.base_url(), "bench", server.ca_file(), abort, shared_network_texts()};
  }
};

Setup& setup() {
  static Setup s;
  return s;
}

std::shared_ptr<TransferJob> job_of(std::uint64_t size, bool download) {
  auto job = std::make_shared<TransferJob>();
  job->size = size;
  job->room = 1;
  job->is_download = download;
  return job;
}

void BM_Upload(benchmark::State& state) {
  const std::uint64_t size = std::uint64_t(state.range(0)) * 1'000'000;
  auto path = setup().dir / "upload.bin";
  {
    std::ofstream out(path, std::ios::binary);
    std::vector<char> block(1 << 20);
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = char(pattern_byte(i));
    for (std::uint64_t left = size; left > 0;) {
      // The last block is cut to fit: 20,000,000 bytes are 19 full blocks and 77,056 bytes.
      auto n = std::min<std::uint64_t>(left, block.size());
      out.write(block.data(), std::streamsize(n));
      left -= n;
    }
  }
  long growth = 0;
  for (auto _ : state) {
    auto job = job_of(size, false);
    growth = std::max(
        growth, peak_growth_kib([&] {
          auto outcome = run_transfer(setup().context(), UploadRequest{"upload.bin", path.string(), {}, "", 0}, job);
          // Success is the JSON alternative; any other outcome marks the run as failed.
          if (!std::holds_alternative<nlohmann::json>(outcome)) state.SkipWithError("upload failed");
        }));
  }
  state.SetBytesProcessed(std::int64_t(state.iterations() * size));
  state.counters["peak_rss_growth_MiB"] = double(growth) / 1024.0;
  fs::remove(path);
}

void BM_Download(benchmark::State& state) {
  const std::uint64_t size = std::uint64_t(state.range(0)) * 1'000'000;
  // The server reads the size to send from the id's last ten digits.
  std::string digits = std::to_string(size);
  // Zeros pad the size to exactly ten digits, two of them for 20,000,000. A size of more than ten
  // digits would make the pad length wrap around.
  std::string media_id = "AbCdEfGhIjKlMnOpQrStUvWxYz0123" + std::string(10 - digits.size(), '0') + digits;
  long growth = 0;
  for (auto _ : state) {
    auto job = job_of(size, true);
    growth = std::max(
        growth, peak_growth_kib([&] {
          auto outcome = run_transfer(setup().context(), DownloadRequest{media_id, setup().dir / "download.bin"}, job);
          if (!std::holds_alternative<nlohmann::json>(outcome)) state.SkipWithError("download failed");
        }));
  }
  state.SetBytesProcessed(std::int64_t(state.iterations() * size));
  state.counters["peak_rss_growth_MiB"] = double(growth) / 1024.0;
  fs::remove(setup().dir / "download.bin");
}

}  // namespace

// The arguments are decimal megabytes, and three iterations are fixed so that the 200 MB runs stay
// bounded.
BENCHMARK(BM_Upload)->Arg(20)->Arg(200)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Download)->Arg(20)->Arg(200)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
