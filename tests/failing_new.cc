// An operator new that fails from a chosen allocation on, linked into a
// build of the program so that its tests can make memory run out at any
// point of a session. SURVEY_FAIL_ALLOCATION=N makes the Nth allocation of
// the process (counted from 1) and every later one fail as an exhausted
// heap does: the new-handler is called, and std::bad_alloc thrown if there
// is none. Without the variable nothing fails.
#include <cstdlib>
#include <new>

namespace {

long failFrom = -1;
long allocations = 0;
bool configured = false;

void* allocate(std::size_t size) {
  if (!configured) {
    configured = true;
    if (const char* n = std::getenv("SURVEY_FAIL_ALLOCATION")) {
      failFrom = std::atol(n);
    }
  }
  ++allocations;
  for (;;) {
    void* p = failFrom > 0 && allocations >= failFrom
                  ? nullptr
                  : std::malloc(size == 0 ? 1 : size);
    if (p != nullptr) return p;
    std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    handler();
  }
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
