// The host's own account of the last file operation that failed, for the line that a run
// writes to standard error beside its error screen: the host path it failed on and why, in
// plain words ("No such file or directory", "held by another process"). The DOS codes that
// the operations return say little more than "denied" or "not found"; this says which file
// and what the host found there.
//
// Every open and create that fails sets it, and so does a lock, unlock, read, write, size
// query or close that fails on a handle whose path the file services know, and a write that a
// full disk or a file size limit cuts short (which DOS counts no failure). Nothing else
// changes it: an operation that succeeds leaves the last failure as it was.
#pragma once
#include <string>

namespace korvel::platform {

struct FileFailure {
  std::string HostPath;  // empty until some operation has failed
  std::string Reason;
};

FileFailure LastFileFailure();

// A host path as the host would find it from anywhere: a log read later, in another directory,
// still names the file.
std::string FullPath(const std::string& hostPath);

// Whether the last failure was an open or create refused for good: a symbolic link that the
// run may not write through. The DOS code of such a refusal is 5 (access denied), the code of
// a busy file too; a retrying open asks this to give up at once instead of waiting a minute
// for a change that no other open can bring.
bool LastRefusalIsFinal();

// Forgets the last failure: a retried open or lock that went through has nothing left to
// explain.
void ForgetFileFailure();

// For the host's file services: records a failure of `hostPath`.
void NoteFileFailure(const std::string& hostPath, std::string reason, bool final = false);

// The reasons that every host gives in the same words; the rest are the host's own.
constexpr const char* kHeldByAnotherProcess = "held by another process";
constexpr const char* kRegionLockedByAnotherProcess = "a region of it is locked by another process";
constexpr const char* kSharingLocksFailed = "the host's locks for the sharing modes failed";
constexpr const char* kMarkedReadOnly = "read-only (no one may write it)";
constexpr const char* kNoSuchOpenMode = "an open mode that DOS does not have";
constexpr const char* kNoHandleLeftReason = "no DOS handle left";
constexpr const char* kOpenForWritingOnly = "open for writing only";
constexpr const char* kOpenForReadingOnly = "open for reading only";
constexpr const char* kDirectoryNoFile = "a directory, not a file";
constexpr const char* kDeviceNoFile = "a device, not a file";

}  // namespace korvel::platform
