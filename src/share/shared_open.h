// Opening the board's shared files: with SHARE loaded, an open names an access and a sharing
// code and is retried up to 60 attempts while the file is busy (5 or 162), with a wait of up
// to one second after each refusal that ends as soon as the file is free; a refusal that the
// host calls final (platform/file_failure.h) is not retried. Without SHARE it is one
// ordinary attempt. No I/O result is left pending afterwards.
#pragma once
#include <cstdint>
#include <string_view>

#include "share/record_file.h"
#include "share/text_file.h"

namespace korvel::share {

// Access and sharing codes of the opens; the open-mode byte is access OR sharing.
constexpr uint16_t kAccessRead = 0;
constexpr uint16_t kAccessWrite = 1;
constexpr uint16_t kAccessReadWrite = 2;
constexpr uint16_t kShareDenyReadWrite = 16;
constexpr uint16_t kShareDenyNone = 64;

constexpr int kOpenAttempts = 60;
constexpr uint32_t kRetryWaitMs = 1000;

bool ShareInstalled();
// The open-mode byte: the low 8 bits of access OR sharing.
uint8_t ModeByte(uint16_t access, uint16_t sharing);

bool OpenSharedText(TextFile& f, std::string_view name, uint16_t access, uint16_t sharing);
bool CreateSharedText(TextFile& f, std::string_view name, uint16_t access, uint16_t sharing);
bool OpenSharedFile(RecordFile& f, std::string_view name, uint16_t recordSize, uint16_t access,
                    uint16_t sharing);
bool CreateSharedFile(RecordFile& f, std::string_view name, uint16_t recordSize, uint16_t access,
                      uint16_t sharing);

// Opens the file as OpenSharedFile does, for a caller that makes the file when there is none:
// Missing when no file has the name, so that no separate look for it is needed (nothing is
// open then, and the failure is not kept for the account of the run's end).
enum class OpenOutcome : uint8_t { Opened, Missing, Failed };
OpenOutcome OpenSharedFileIfThere(RecordFile& f, std::string_view name, uint16_t recordSize,
                                  uint16_t access, uint16_t sharing);

// Creates the file only when it does not exist yet, with the same attempts and reopen as
// CreateSharedFile. Exists: nothing was created and F is closed.
enum class CreateNewOutcome : uint8_t { Created, Exists, Failed };
CreateNewOutcome CreateNewSharedFile(RecordFile& f, std::string_view name, uint16_t recordSize,
                                     uint16_t access, uint16_t sharing);

}  // namespace korvel::share
