#pragma once

namespace ad::sys {

// Qt's string hash (QHash<QString, …> on a longer key) returns with the
// upper halves of the vector registers in use, and until something clears
// them every SSE instruction of the thread waits on them: SQLite's inserts
// ran a third slower in any process that had hashed a long string. Clearing
// costs a cycle, so it is done where heavy work starts: each database
// statement step, each client row converted, a workbook's load and save,
// each new thread that runs statements, and each event of the program.
inline void clearUpperVectorState()
{
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    static const bool avx = __builtin_cpu_supports("avx");
    if (avx)
        __asm__ volatile("vzeroupper");
#endif
}

} // namespace ad::sys
