// Recording of the raw captured signal to a WAVE file: 16-bit mono PCM at the
// current sampling frequency behind the standard 44-byte RIFF header.
//
// While a recording is open its header sizes are rewritten every
// HEADER_REWRITE_SECONDS of audio (then writing goes on at the end), so that a
// crash leaves a playable file at most that much short; each rewrite then asks
// for the file to be forced to the disk, which a thread of the recording's own
// does (a power cut too leaves a playable file). UI thread, which never waits
// for the disk: capture keeps only about half a second of buffers.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace byte_io {
struct File;
}

namespace wavefile_pkg {

inline constexpr int32_t WAVE_HEADER_SIZE = 44;
inline constexpr int32_t HEADER_REWRITE_SECONDS = 2;
// The most sample bytes a WAVE file holds: its RIFF size (data + 36) is an
// unsigned 32-bit field; kept even, a whole number of 16-bit samples. About
// 13.5 hours at 44100 Hz.
inline constexpr int64_t MAX_DATA_BYTES = (0xFFFF'FFFFLL - 36) / 2 * 2;

// The 44 header bytes for data_size sample bytes at fs samples per second.
std::array<uint8_t, WAVE_HEADER_SIZE> Wave_header(uint32_t data_size, int32_t fs);
// Writes them at the file's current position. Throws byte_io::File_error.
void Write_wave_header(byte_io::File* file, uint32_t data_size, int32_t fs);

// Creates name + ".wav" (replacing an existing file) with a provisional header.
// On failure shows the "Unable to create the file !" box and returns false.
// A recording still open is finished first.
bool Start_recording(const std::string& name);
// Appends bytes; a failed write is logged ("Save_wave_file: WriteFile") and
// counted anyway. The buffer that reaches MAX_DATA_BYTES is written as far as
// it fits, then the recording is finished, the stop hook runs and a box says
// why it stopped.
void Save_wave_file(const void* data, int32_t bytes);
// Closes the recording, opens the file again by name and writes its final
// header sizes through that handle, then closes it. Each failure is logged with
// the system's reason ("Termine_sauvegarde: CloseHandle-1", "...: CreateFile",
// "...: WriteFile", "...: CloseHandle-2") and the user is not told. Does nothing
// when none is open, so every way out of the program may call it; it also runs
// at exit.
void Termine_sauvegarde();
bool Is_recording();
// The open (or last) recording's file name and sample bytes written.
const std::string& File_name();
int64_t Bytes_written();

// Run after a recording stopped on its own at MAX_DATA_BYTES (the main window
// puts its recording state out); installed at start-up, may be null.
using Stopped_fn = void (*)();
void Set_stopped_at_limit(Stopped_fn stopped);

// Tests: the open recording goes on as if `bytes` sample bytes had been
// written already (the file itself keeps what it has).
void Set_bytes_written_for_tests(int64_t bytes);
// Tests: what forces the recording's bytes to the disk (byte_io::Flush unless
// replaced; nullptr restores it). It runs on the recording's sync thread.
using Flush_fn = void (*)(byte_io::File* file);
void Set_flush_for_tests(Flush_fn flush);

}  // namespace wavefile_pkg
