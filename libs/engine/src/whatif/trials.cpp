// Independent what-if trials spread over threads: every trial starts from the same context
// workbook, so the order in which they run changes nothing but the time they take.
#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "whatif/whatif_ops.h"

namespace tabryn::whatif {

void for_each_trial(size_t count, const std::function<WhatIfContext()>& make,
                    const std::function<void(WhatIfContext&, size_t)>& task) {
  const unsigned hardware = std::max(1u, std::thread::hardware_concurrency());
  const size_t wanted = std::min<size_t>({kMaxEvaluationThreads, hardware, count / kTrialsPerThread});
  if (wanted <= 1) {
    WhatIfContext ctx = make();
    for (size_t i = 0; i < count; ++i) task(ctx, i);
    return;
  }
  std::atomic<size_t> next{0};
  std::atomic<bool> stop{false};
  std::exception_ptr failure;
  std::mutex failure_mutex;
  const auto work = [&](WhatIfContext& ctx) {
    try {
      for (size_t i = next++; i < count && !stop; i = next++) task(ctx, i);
    } catch (...) {
      const std::lock_guard lock(failure_mutex);
      if (!failure) failure = std::current_exception();
      stop = true;
    }
  };
  // Contexts are made on this thread: making one reads the document.
  std::vector<WhatIfContext> contexts;
  contexts.reserve(wanted);
  for (size_t k = 0; k < wanted; ++k) contexts.push_back(make());
  {
    std::vector<std::jthread> threads;
    threads.reserve(wanted - 1);
    for (size_t k = 1; k < wanted; ++k) threads.emplace_back([&, k] { work(contexts[k]); });
    work(contexts[0]);
  }
  if (failure) std::rethrow_exception(failure);
}

}  // namespace tabryn::whatif
