/*
 * Counts, per audio-call kind and event kind, what a thread does while a Scope is open, and keeps
 * the stack of the first event of each pair. Allocations and frees come from interposed
 * malloc-family functions or sanitizer hooks, and lock calls from interposed pthread functions
 * that forward to the next definition. System calls come from a seccomp filter whose SIGSYS
 * handler records each call and re-issues it from one assembly stub that the filter lets through.
 * Every source goes through note, which reads the thread-local scope id; snapshot copies the
 * shared tables and describe turns a stored stack into readable lines.
 */
#include "host/realtime_watch.hpp"

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// Under either sanitizer the runtime defines malloc itself, so allocations are watched through its
// hooks instead of by interposition. Both compilers' spellings are checked: __has_feature and
// __SANITIZE_*.
#define ZELLHOST_SANITIZER_MALLOC 1
#endif
#if __has_feature(thread_sanitizer)
#define ZELLHOST_SANITIZER_MALLOC 1
#define ZELLHOST_TSAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define ZELLHOST_SANITIZER_MALLOC 1
#endif
#if defined(__SANITIZE_THREAD__)
#define ZELLHOST_SANITIZER_MALLOC 1
#define ZELLHOST_TSAN 1
#endif

#ifdef ZELLHOST_SANITIZER_MALLOC
#include <sanitizer/allocator_interface.h>
#endif

// The trap handler makes a trapped system call itself, from this function:
// the filter lets through exactly the calls made at its address, so the
// watched code sees every call succeed or fail as it would unwatched.
extern "C" long zellhost_raw_system_call(long number, long a0, long a1, long a2, long a3, long a4,
                                         long a5);
// The filter allows calls whose instruction pointer lies from the stub's start through this label,
// a range that holds the stub's one system-call instruction.
extern "C" char zellhost_raw_system_call_end[];

#if defined(__x86_64__)
// Moves the C arguments down one register into the kernel's convention: the number goes in rax,
// the fourth argument in r10, and the sixth is taken from the stack. The kernel's result, a
// negative errno on failure, is returned unchanged.
asm(R"(
    .text
    .globl zellhost_raw_system_call
    .type zellhost_raw_system_call, @function
zellhost_raw_system_call:
    movq %rdi, %rax
    movq %rsi, %rdi
    movq %rdx, %rsi
    movq %rcx, %rdx
    movq %r8, %r10
    movq %r9, %r8
    movq 8(%rsp), %r9
    syscall
    .globl zellhost_raw_system_call_end
zellhost_raw_system_call_end:
    ret
    .size zellhost_raw_system_call, .-zellhost_raw_system_call
)");
#define ZELLHOST_TRAP_ARCH AUDIT_ARCH_X86_64
#elif defined(__aarch64__)
// The same on aarch64: the number goes into x8, and the arguments move down from x1–x6 into x0–x5.
asm(R"(
    .text
    .globl zellhost_raw_system_call
    .type zellhost_raw_system_call, %function
zellhost_raw_system_call:
    mov x8, x0
    mov x0, x1
    mov x1, x2
    mov x2, x3
    mov x3, x4
    mov x4, x5
    mov x5, x6
    svc #0
    .globl zellhost_raw_system_call_end
zellhost_raw_system_call_end:
    ret
    .size zellhost_raw_system_call, .-zellhost_raw_system_call
)");
#define ZELLHOST_TRAP_ARCH AUDIT_ARCH_AARCH64
#endif

// ThreadSanitizer's runtime defers and wraps signal handlers, which a trap
// inside it would recurse into.
#if defined(ZELLHOST_TRAP_ARCH) && !defined(ZELLHOST_TSAN)
#define ZELLHOST_TRAP 1
#endif

namespace zellhost::realtime {

namespace {

// Plain thread-locals of the executable live in its static TLS block, so the
// interposed malloc can read them before anything is initialised.
thread_local int tCall = 0;
// Set while note records, so that allocation or lock calls made by backtrace inside note are
// neither counted nor recursed into.
thread_local bool tBusy = false;
#ifdef ZELLHOST_TRAP
// These two are set around watchSystemCalls' test call, so the trap handler flags that call
// instead of counting it.
thread_local bool tProbing = false;
thread_local bool tProbeTrapped = false;
#endif

// Shared by all threads and indexed [call][event]. The counts are atomic because several threads
// may be inside scopes at once. A gFirst entry is written only by the thread whose increment found
// the count at 0.
std::atomic<std::int64_t> gCount[kMaxCalls][kEventCount];
Stack gFirst[kMaxCalls][kEventCount];

// Counts only when the thread's scope id lies in 1 … kMaxCalls − 1 and note is not already running
// on this thread. Only the fetch_add that sees 0 writes the first stack, so no two threads ever
// write the same Stack.
void note(Event event, long detail = 0) {
    const int call = tCall;
    if (call <= 0 || call >= kMaxCalls || tBusy) return;
    tBusy = true;
    if (gCount[call][event].fetch_add(1, std::memory_order_relaxed) == 0) {
        Stack& stack = gFirst[call][event];
        stack.depth = backtrace(stack.frames, kStackDepth);
        stack.detail = detail;
        stack.trapped = event == kSystemCall;
    }
    tBusy = false;
}

// backtrace loads the unwinder (allocating) on its first use; done once
// here, so a first stack taken inside malloc or a signal handler allocates
// nothing.
const bool gPrimed = [] {
    void* frames[2];
    return backtrace(frames, 2) >= 0;
}();

}  // namespace

// Any value outside the named events, kEventCount included, is named "event".
const char* eventName(Event event) {
    switch (event) {
        case kAllocation:
            return "allocation";
        case kFree:
            return "free";
        case kMutex:
            return "mutex call";
        case kConditionVariable:
            return "condition-variable call";
        case kSystemCall:
            return "system call";
        default:
            return "event";
    }
}

// Available in every build, because either the interposed malloc family or the sanitizer hooks
// feed it.
Capability allocationCounting() { return {true, ""}; }

Capability lockCounting() {
#ifdef ZELLHOST_TSAN
    return {false, "ThreadSanitizer's runtime owns the pthread functions in this build"};
#else
    return {true, ""};
#endif
}

// Scopes nest: each one saves the thread's previous id and restores it on destruction. Events
// inside an inner scope go to the inner call, and later events go to the outer call again.
Scope::Scope(int call) : previous_(tCall) { tCall = call; }
Scope::~Scope() { tCall = previous_; }

// Sums every event kind for one call; call must lie in 0 … kMaxCalls − 1.
std::int64_t Tally::total(int call) const {
    std::int64_t sum = 0;
    for (int e = 0; e < kEventCount; ++e) sum += count[call][e];
    return sum;
}

// Each first stack is cleared right after its count, with no lock, so the next event noted for
// that pair starts a fresh first stack.
void reset() {
    for (int c = 0; c < kMaxCalls; ++c)
        for (int e = 0; e < kEventCount; ++e) {
            gCount[c][e].store(0, std::memory_order_relaxed);
            gFirst[c][e] = Stack{};
        }
}

Tally snapshot() {
    Tally tally;
    for (int c = 0; c < kMaxCalls; ++c)
        for (int e = 0; e < kEventCount; ++e) {
            tally.count[c][e] = gCount[c][e].load(std::memory_order_acquire);
            tally.first[c][e] = gFirst[c][e];
        }
    return tally;
}

// ------------------------------------------------------- system calls ----

namespace {

#ifdef ZELLHOST_TRAP
// Runs on SIGSYS when the filter traps a call. It re-issues the same call number with the argument
// registers the kernel saved in the signal context, then writes the result into the return
// register. The interrupted code therefore resumes with the call's own result. errno is saved and
// restored because note and backtrace may change it.
void onTrappedCall(int, siginfo_t* info, void* context) {
    const int savedErrno = errno;
    auto* uc = static_cast<ucontext_t*>(context);
    const long number = info->si_syscall;
#if defined(__x86_64__)
    // On x86-64 the fourth argument was passed in r10, and the result replaces rax.
    greg_t* r = uc->uc_mcontext.gregs;
    r[REG_RAX] = zellhost_raw_system_call(number, r[REG_RDI], r[REG_RSI], r[REG_RDX], r[REG_R10],
                                          r[REG_R8], r[REG_R9]);
#else
    // On aarch64, x0 holds both the first argument and the result.
    auto* r = uc->uc_mcontext.regs;
    r[0] = static_cast<unsigned long long>(zellhost_raw_system_call(
        number, static_cast<long>(r[0]), static_cast<long>(r[1]), static_cast<long>(r[2]),
        static_cast<long>(r[3]), static_cast<long>(r[4]), static_cast<long>(r[5])));
#endif
    if (tProbing) tProbeTrapped = true;
    else note(kSystemCall, number);
    errno = savedErrno;
}
#endif

}  // namespace

std::string watchSystemCalls() {
#if defined(ZELLHOST_TSAN)
    return "ThreadSanitizer's runtime takes the trap signal over in this build";
#elif !defined(ZELLHOST_TRAP_ARCH)
    return "system calls are watched on x86-64 and aarch64 only";
#else
    // The filter compares the instruction pointer's upper and lower 32-bit words separately, so
    // the whole stub must share one upper word.
    const auto start = reinterpret_cast<std::uintptr_t>(&zellhost_raw_system_call);
    const auto end = reinterpret_cast<std::uintptr_t>(zellhost_raw_system_call_end);
    if ((start >> 32) != (end >> 32)) return "the trap's own call site straddles a 4 GiB boundary";

    // SA_SIGINFO hands the handler si_syscall and the saved registers. The handler is installed
    // for the whole process, while the filter binds only this thread.
    struct sigaction action {};
    action.sa_sigaction = &onTrappedCall;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    if (sigaction(SIGSYS, &action, nullptr) != 0) return std::string("sigaction: ") + std::strerror(errno);

    const auto high = static_cast<std::uint32_t>(start >> 32);
    const auto low = static_cast<std::uint32_t>(start);
    const auto lowEnd = static_cast<std::uint32_t>(end);
    constexpr std::uint32_t ipLow = offsetof(seccomp_data, instruction_pointer);
    // The checks run in order. A call from another architecture is allowed, and so is
    // rt_sigreturn. A call whose upper instruction-pointer word equals high and whose lower word
    // lies in low … lowEnd is allowed, since that is the stub re-issuing a call. Everything else
    // is trapped. Jump offsets count instructions skipped: a mismatched upper word jumps 4 ahead,
    // straight to the trap.
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, ZELLHOST_TRAP_ARCH, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        // The return from the trap handler is itself a system call.
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_rt_sigreturn, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, ipLow + 4),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, high, 0, 4),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, ipLow),
        BPF_JUMP(BPF_JMP | BPF_JGE | BPF_K, low, 0, 2),
        BPF_JUMP(BPF_JMP | BPF_JGT | BPF_K, lowEnd, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_TRAP),
    };
    // The length is the number of entries in filter, 13 here.
    sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
    // The kernel refuses a filter from an unprivileged thread unless no_new_privs is set first.
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
        return std::string("no_new_privs: ") + std::strerror(errno);
    // No thread-synchronisation flag: the filter binds this thread only.
    if (prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program, 0, 0) != 0)
        return std::string("seccomp is not available (") + std::strerror(errno) +
               "; user-mode emulation does not offer it)";

    // The probe's getppid goes through the C library rather than the stub, so a working filter
    // traps it, and the handler sets tProbeTrapped instead of counting the call.
    tProbing = true;
    tProbeTrapped = false;
    syscall(SYS_getppid);
    tProbing = false;
    if (!tProbeTrapped) return "the seccomp filter is installed but does not trap";
    return "";
#endif
}

// thread_ is declared last, so the mutex, condition variable and flags are constructed before the
// thread enters loop.
AudioThread::AudioThread() : thread_([this] { loop(); }) {}

AudioThread::~AudioThread() {
    // Stopping is itself a job, so it runs after the job in progress, and loop sees stop_ as soon
    // as that job returns.
    run([this] { stop_ = true; });
    thread_.join();
}

// Publishes a pointer to the caller's job and blocks until loop clears it. The function object
// belongs to the caller, so run must not return before the job has finished.
void AudioThread::run(const std::function<void()>& job) {
    std::unique_lock lock(mutex_);
    job_ = &job;
    wake_.notify_all();
    wake_.wait(lock, [this] { return job_ == nullptr; });
}

// The filter binds only the thread that installs it, so the install runs as a job on the audio
// thread.
std::string AudioThread::watchSystemCalls() {
    std::string problem;
    run([&] { problem = realtime::watchSystemCalls(); });
    return problem;
}

// The mutex is held while a job runs and is released only inside the waits, so jobs run strictly
// one after another. The predicate wait ignores spurious wake-ups and the thread's own
// notification.
void AudioThread::loop() {
    std::unique_lock lock(mutex_);
    while (!stop_) {
        wake_.wait(lock, [this] { return job_ != nullptr; });
        (*job_)();
        job_ = nullptr;
        wake_.notify_all();
    }
}

// ------------------------------------------------------------ reports ----

namespace {

// This is the load base of the object that holds reset. describe compares each frame's base
// against it to tell this object's frames from those of others.
const void* executableBase() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&reset), &info) == 0) return nullptr;
    return info.dli_fbase;
}

// A function hidden from the dynamic symbol table, by the object's own
// symbol table and debug information through addr2line, if it is there.
std::string lookUp(const char* object, std::uintptr_t offset) {
    // Wraps the object path in single quotes for the shell. Each quote inside becomes '\'', which
    // closes the quotes, adds an escaped quote and reopens them, so any path reaches addr2line as
    // one word.
    std::string quoted = "'";
    for (const char* c = object; *c != '\0'; ++c) quoted += *c == '\'' ? std::string("'\\''") : std::string(1, *c);
    quoted += "'";
    char command[4096];
    std::snprintf(command, sizeof command, "addr2line -f -C -s -e %s 0x%lx 2>/dev/null", quoted.c_str(),
                  static_cast<unsigned long>(offset));
    FILE* pipe = popen(command, "r");
    if (pipe == nullptr) return "";
    char function[1024] = "";
    char place[1024] = "";
    const bool read = std::fgets(function, sizeof function, pipe) != nullptr &&
                      std::fgets(place, sizeof place, pipe) != nullptr;
    pclose(pipe);
    // No output, or an unresolved function, gives an empty result, and describe then falls back to
    // object+offset.
    if (!read || function[0] == '?') return "";
    function[std::strcspn(function, "\n")] = '\0';
    place[std::strcspn(place, "\n")] = '\0';
    std::string text = function;
    if (place[0] != '?') text += std::string(" at ") + place;
    return text;
}

// A name that does not demangle, a plain C name for example, is returned as it is.
std::string demangled(const char* name) {
    int status = 0;
    char* text = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    std::string result = status == 0 && text != nullptr ? text : name;
    std::free(text);
    return result;
}

}  // namespace

// Walks the frames in three states. First it skips leading frames in this object or the signal
// restorer: the watch, the trap and the interposers. It then emits frames from other objects,
// skipping exported functions of this object, which are interposed calls made from elsewhere. It
// stops at the first unexported frame of this object.
std::vector<std::string> describe(const Stack& stack, int limit) {
    std::vector<std::string> lines;
    const void* self = executableBase();
    bool outside = false;
    for (int i = 0; i < stack.depth && static_cast<int>(lines.size()) < limit; ++i) {
        // A return address points after the call; one byte back is inside it.
        const auto address = reinterpret_cast<std::uintptr_t>(stack.frames[i]);
        Dl_info info{};
        // address − 1 lies inside the calling instruction, so a call that is a function's last
        // instruction is not credited to the following function.
        const bool known = dladdr(reinterpret_cast<void*>(address - 1), &info) != 0;
        const bool inSelf = known && info.dli_fbase == self;
        const bool restorer = known && info.dli_sname != nullptr &&
                              std::strcmp(info.dli_sname, "__restore_rt") == 0;
        // The interposed functions are the executable's exported ones; its
        // own unexported code is the watch and, past the watched call, the host.
        const bool interposer = inSelf && info.dli_sname != nullptr;
        if (!outside) {
            if (inSelf || restorer) continue;  // the watch, the trap, the interposer
            outside = true;
            // The trap's stack passes the signal's return trampoline first.
            if (stack.trapped) continue;
        } else if (interposer) {
            continue;
        } else if (inSelf) {
            break;  // back in the host's own code
        }
        const std::string object =
            known && info.dli_fname != nullptr
                ? std::filesystem::path(info.dli_fname).filename().string()
                : std::string("?");
        char offset[32];
        if (known && info.dli_sname != nullptr) {
            // A named frame prints as symbol plus offset from the symbol's start; a frame 0x40
            // bytes into foo reads "foo+0x40 (obj.so)".
            std::snprintf(offset, sizeof offset, "+0x%lx",
                          static_cast<unsigned long>(address - reinterpret_cast<std::uintptr_t>(info.dli_saddr)));
            lines.push_back(demangled(info.dli_sname) + offset + " (" + object + ")");
        } else {
            // Here at is the call's offset inside the object (address − 1 − base), which is what
            // addr2line is given. The printed offset adds the byte back so that it matches the
            // return address. An unknown object uses base 0, so the raw address is shown.
            const auto at = address - 1 - reinterpret_cast<std::uintptr_t>(known ? info.dli_fbase : nullptr);
            std::snprintf(offset, sizeof offset, "+0x%lx", static_cast<unsigned long>(at + 1));
            const std::string where = known && info.dli_fname != nullptr ? lookUp(info.dli_fname, at) : "";
            lines.push_back(where.empty() ? object + offset : where + " (" + object + ")");
        }
    }
    return lines;
}

std::string systemCallName(long number) {
    struct Named {
        long number;
        const char* name;
    };
    static const Named names[] = {
#define ZELLHOST_CALL(name) {SYS_##name, #name},
        ZELLHOST_CALL(futex) ZELLHOST_CALL(munmap) ZELLHOST_CALL(mmap) ZELLHOST_CALL(mremap)
        ZELLHOST_CALL(mprotect) ZELLHOST_CALL(madvise) ZELLHOST_CALL(brk) ZELLHOST_CALL(read)
        ZELLHOST_CALL(write) ZELLHOST_CALL(writev) ZELLHOST_CALL(openat) ZELLHOST_CALL(close)
        ZELLHOST_CALL(nanosleep) ZELLHOST_CALL(clock_nanosleep) ZELLHOST_CALL(sched_yield)
        ZELLHOST_CALL(getpid) ZELLHOST_CALL(getppid) ZELLHOST_CALL(gettid) ZELLHOST_CALL(tgkill)
        ZELLHOST_CALL(rt_sigprocmask) ZELLHOST_CALL(clock_gettime) ZELLHOST_CALL(ioctl)
        ZELLHOST_CALL(fstat) ZELLHOST_CALL(lseek) ZELLHOST_CALL(getrandom)
#undef ZELLHOST_CALL
    };
    for (const Named& entry : names)
        if (entry.number == number) return entry.name;
    // Numbers missing from the table come back as, for example, "number 999".
    return "number " + std::to_string(number);
}

}  // namespace zellhost::realtime

// --------------------------------------------- allocations, interposed ----

using zellhost::realtime::note;

#ifdef ZELLHOST_SANITIZER_MALLOC

namespace {

// Freeing null is not counted, the same as with the interposed free.
void onSanitizerMalloc(const volatile void*, std::size_t) { note(zellhost::realtime::kAllocation); }
void onSanitizerFree(const volatile void* p) {
    if (p != nullptr) note(zellhost::realtime::kFree);
}
// The hooks are installed during static initialisation; the result is stored only so that the call
// runs.
const int gHooks = __sanitizer_install_malloc_and_free_hooks(&onSanitizerMalloc, &onSanitizerFree);

}  // namespace

#else

// The executable's malloc family comes before the C library's in every
// lookup, the plug-in's and libstdc++'s (operator new, delete) included;
// each forwards to the C library's own entry, so one heap serves all.
extern "C" {
// The C library's internal entry points; forwarding to them means malloc never has to look itself
// up.
void* __libc_malloc(std::size_t size);
void __libc_free(void* p);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* p, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);

// Every entry notes first and then forwards; outside a scope, note returns at once.
void* malloc(std::size_t size) noexcept {
    note(zellhost::realtime::kAllocation);
    return __libc_malloc(size);
}
void free(void* p) noexcept {
    if (p != nullptr) note(zellhost::realtime::kFree);
    __libc_free(p);
}
void* calloc(std::size_t count, std::size_t size) noexcept {
    note(zellhost::realtime::kAllocation);
    return __libc_calloc(count, size);
}
// realloc always counts as an allocation, shrinking calls and size 0 included.
void* realloc(void* p, std::size_t size) noexcept {
    note(zellhost::realtime::kAllocation);
    return __libc_realloc(p, size);
}
void* memalign(std::size_t alignment, std::size_t size) noexcept {
    note(zellhost::realtime::kAllocation);
    return __libc_memalign(alignment, size);
}
void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept {
    note(zellhost::realtime::kAllocation);
    return __libc_memalign(alignment, size);
}
void* valloc(std::size_t size) noexcept {
    note(zellhost::realtime::kAllocation);
    // valloc aligns to the page size.
    return __libc_memalign(static_cast<std::size_t>(sysconf(_SC_PAGESIZE)), size);
}
int posix_memalign(void** out, std::size_t alignment, std::size_t size) noexcept {
    // An alignment that is not a power of two, or is below the pointer size, returns EINVAL before
    // counting; 24, for instance, fails because 24 & 23 is 16. A failed allocation is counted and
    // leaves *out unchanged.
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
    note(zellhost::realtime::kAllocation);
    void* p = __libc_memalign(alignment, size);
    if (p == nullptr) return ENOMEM;
    *out = p;
    return 0;
}
}

#endif  // ZELLHOST_SANITIZER_MALLOC

// ------------------------------------------------ locks, interposed ----

#ifndef ZELLHOST_TSAN

namespace {

// The C library's own function, looked up on first use.
template <typename Function>
Function next(const char* name, std::atomic<Function>& cache) {
    // Each forwarder caches its pointer in its own static atomic. Two threads racing on first use
    // both look up the symbol and store the same value. With no next definition the process
    // aborts, since the call could not be made at all.
    Function f = cache.load(std::memory_order_acquire);
    if (f == nullptr) {
        f = reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
        if (f == nullptr) std::abort();
        cache.store(f, std::memory_order_release);
    }
    return f;
}

}  // namespace

// The waits are cancellation points, declared without noexcept.
#define ZELLHOST_FORWARD(event, name, params, args, ...)                  \
    extern "C" int name params __VA_ARGS__ {                              \
        using Function = int(*) params;                                   \
        static std::atomic<Function> real{nullptr};                       \
        note(zellhost::realtime::event);                                  \
        return next<Function>(#name, real) args;                          \
    }

// Seven entry points are watched, each noted before it forwards: mutex lock and trylock, plus the
// signal, broadcast and three wait forms of the condition variable.
ZELLHOST_FORWARD(kMutex, pthread_mutex_lock, (pthread_mutex_t * m), (m), noexcept)
ZELLHOST_FORWARD(kMutex, pthread_mutex_trylock, (pthread_mutex_t * m), (m), noexcept)
ZELLHOST_FORWARD(kConditionVariable, pthread_cond_signal, (pthread_cond_t * c), (c), noexcept)
ZELLHOST_FORWARD(kConditionVariable, pthread_cond_broadcast, (pthread_cond_t * c), (c), noexcept)
ZELLHOST_FORWARD(kConditionVariable, pthread_cond_wait, (pthread_cond_t * c, pthread_mutex_t* m),
                 (c, m))
ZELLHOST_FORWARD(kConditionVariable, pthread_cond_timedwait,
                 (pthread_cond_t * c, pthread_mutex_t* m, const struct timespec* t), (c, m, t))
ZELLHOST_FORWARD(kConditionVariable, pthread_cond_clockwait,
                 (pthread_cond_t * c, pthread_mutex_t* m, clockid_t clock, const struct timespec* t),
                 (c, m, clock, t))

#undef ZELLHOST_FORWARD

#endif  // ZELLHOST_TSAN
