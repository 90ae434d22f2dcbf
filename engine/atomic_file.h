// Writing a file in one step: the text goes to a new file in the same folder,
// which takes the target's name only once it is whole, so that a full disk or
// a crash in the middle never leaves half a file under that name.
#pragma once

#include <string>

/// How a file written by Write_AtomicFile meets one that has its name.
enum AtomicFileTarget {
  ATOMIC_REPLACE,  ///< takes its place, its permissions too
  ATOMIC_NEW_ONLY, ///< leaves it alone and fails with EEXIST
};

/// Writes `text` to the file `path` in one step, synced to the disk. Answers
/// 0, or the system's error number, with the old file (if any) as it was and
/// nothing else left behind. A replaced `path` that is a symbolic link keeps
/// being one: the file it leads to is replaced. A file-size limit makes the
/// write fail (EFBIG) rather than end the program.
int Write_AtomicFile(const std::string& path, const std::string& text, AtomicFileTarget target);
