/*
 * Keeps three histories, sung points, played notes and played measures, each in a fixed-size ring
 * with its own mutex that drops its oldest record when full. Writers append through the Add
 * functions. Readers find the index range covering a time window and then either copy records one
 * by one with the At and Next functions, or visit them with the Walk functions, which hold the
 * lock throughout. Until Init has run, adds are dropped and lookups return empty or zeroed
 * results.
 */
#include "history/data_pkg.h"

#include <mutex>
#include <vector>

namespace data_pkg {

namespace {

// A closed cycle of preallocated records. Slot i's neighbours are i + 1 and
// i - 1 modulo the size. Stored records run from tail forward to the slot before
// head; head == tail means empty.
template <class Record>
class Ring {
 public:
  // Only the size is fixed here; the slots exist only after Init, so Ready is false until then.
  explicit Ring(int32_t size) : size_(size) {}

  void Init() {
    std::lock_guard lock(mutex);
    slots_.assign(static_cast<size_t>(size_), Record{});
    head = 0;
    tail = 0;
  }

  // Wraps without a modulo: with size 4, Next(3) is 0 and Previous(0) is 3.
  int32_t Next(int32_t i) const { return i + 1 == size_ ? 0 : i + 1; }
  int32_t Previous(int32_t i) const { return i == 0 ? size_ - 1 : i - 1; }
  bool Ready() const { return !slots_.empty(); }
  // Append moves tail whenever head reaches it, so a full ring holds size - 1 records and head ==
  // tail can only mean empty.
  bool Empty() const { return head == tail; }
  int32_t Newest() const { return Previous(head); }
  // With size 8, head 2 and tail 6, this gives 2 + 8 - 6 = 4 records, in slots 6, 7, 0 and 1.
  int32_t Count() const { return head >= tail ? head - tail : head + size_ - tail; }

  // Takes the head slot, dropping the oldest record when the ring is full.
  Record& Append() {
    Record& taken = slots_[static_cast<size_t>(head)];
    head = Next(head);
    // With size 4, tail 0 and head 3, the append takes slot 3 and head wraps to 0, so tail moves
    // to 1 and the oldest record is lost.
    if (head == tail) {
      tail = Next(tail);
    }
    return taken;
  }

  // Head stays where it is, so later appends go on from the same slot. Every slot is zeroed, so
  // the tail slot of an empty ring reads as zeros. The caller holds the lock.
  void Clear() {
    tail = head;
    for (Record& record : slots_) {
      record = Record{};
    }
  }

  Record& operator[](int32_t i) { return slots_[static_cast<size_t>(i)]; }

  // Public so that the free functions can hold it across several ring calls.
  std::mutex mutex;
  int32_t head = 0;
  int32_t tail = 0;

 private:
  int32_t size_;
  std::vector<Record> slots_;
};

Ring<Sung_point> sung_ring(SUNG_RING_SIZE);
Ring<Played_note> note_ring(NOTE_RING_SIZE);
Ring<Played_measure> measure_ring(MEASURE_RING_SIZE);

// Caller holds the lock.
Range Sung_range_locked(int32_t from, int32_t to) {
  Ring<Sung_point>& ring = sung_ring;
  if (!ring.Ready() || ring.Empty()) {
    return {};
  }
  const int32_t newest = ring.Newest();
  int32_t first = newest;
  // Stops at the newest point at or before from (or at tail), so the range starts one point before
  // the window. With times 10, 20, 30, 40 and a window of 25 to 35, first lands on 20.
  while (ring[first].time > from && first != ring.tail) {
    first = ring.Previous(first);
  }
  // The whole history lies after the window.
  if (first == ring.tail && ring[ring.tail].time > to) {
    return {};
  }
  int32_t last = newest;
  while (ring[last].time > to && last != first) {
    last = ring.Previous(last);
  }
  // One point past to is kept unless last has pitch 0. In the example, last falls back from 40 to
  // 30 and then steps on to 40, so the range is 20 to 40.
  if (last != newest && ring[last].pitch != 0) {
    last = ring.Next(last);
  }
  return {first, last};
}

// Notes and measures share one rule. Caller holds the lock.
template <class Record>
Range Interval_range_locked(Ring<Record>& ring, int32_t from, int32_t to) {
  if (!ring.Ready() || ring.Empty()) {
    return {};
  }
  const int32_t newest = ring.Newest();
  int32_t first = newest;
  // Stops at the newest record that ended by from, so one finished record is included. With notes
  // [0,10], [10,20], [20,30] and a window of 15 to 25, first is [0,10] and last is [20,30].
  while (ring[first].end > from && first != ring.tail) {
    first = ring.Previous(first);
  }
  if (first == ring.tail && ring[ring.tail].start > to) {
    return {};
  }
  int32_t last = newest;
  while (ring[last].start > to && last != first) {
    last = ring.Previous(last);
  }
  return {first, last};
}

template <class Record, class Visitor>
void Walk(Ring<Record>& ring, Range range, Visitor visit, void* context) {
  if (range.Empty()) {
    return;
  }
  // The range is inclusive and wraps: first 6 and last 1 in a ring of 8 visits 6, 7, 0 and 1.
  for (int32_t i = range.first;; i = ring.Next(i)) {
    // This runs while Walk's caller holds the ring's std::mutex, so a visitor that calls a
    // function locking the same ring would lock that mutex a second time.
    visit(context, ring[i]);
    if (i == range.last) {
      break;
    }
  }
}

template <class Record>
Record Copy_at(Ring<Record>& ring, int32_t index) {
  // Returns a copy, so the caller uses it outside the lock. Before Init, or for a negative index,
  // it returns a zeroed record.
  std::lock_guard lock(ring.mutex);
  if (!ring.Ready() || index < 0) {
    return Record{};
  }
  return ring[index];
}

template <class Record>
int32_t Count_of(Ring<Record>& ring) {
  std::lock_guard lock(ring.mutex);
  return ring.Count();
}

}  // namespace

void Init() {
  sung_ring.Init();
  note_ring.Init();
  measure_ring.Init();
}

// The point is returned even when it is not stored, as happens before Init.
Sung_point Add_sung_point(int32_t time, int16_t pitch, int16_t level) {
  const Sung_point stored{time, pitch, level};
  std::lock_guard lock(sung_ring.mutex);
  if (sung_ring.Ready()) {
    sung_ring.Append() = stored;
  }
  return stored;
}

// The fields are written under the lock, so readers never see a note half-filled.
void Add_played_note(int32_t start, int32_t end, int16_t pitch) {
  std::lock_guard lock(note_ring.mutex);
  if (!note_ring.Ready()) {
    return;
  }
  Played_note& note = note_ring.Append();
  note.start = start;
  note.end = end;
  note.pitch = pitch;
}

void Add_played_measure(int32_t start, int32_t end, int32_t song_time, int16_t number) {
  std::lock_guard lock(measure_ring.mutex);
  if (!measure_ring.Ready()) {
    return;
  }
  Played_measure& measure = measure_ring.Append();
  measure.start = start;
  measure.end = end;
  measure.song_time = song_time;
  measure.number = number;
}

Range Sung_range(int32_t from, int32_t to) {
  std::lock_guard lock(sung_ring.mutex);
  return Sung_range_locked(from, to);
}

Range Note_range(int32_t from, int32_t to) {
  std::lock_guard lock(note_ring.mutex);
  return Interval_range_locked(note_ring, from, to);
}

Range Measure_range(int32_t from, int32_t to) {
  std::lock_guard lock(measure_ring.mutex);
  return Interval_range_locked(measure_ring, from, to);
}

Sung_point Sung_at(int32_t index) {
  return Copy_at(sung_ring, index);
}
Played_note Note_at(int32_t index) {
  return Copy_at(note_ring, index);
}
Played_measure Measure_at_index(int32_t index) {
  return Copy_at(measure_ring, index);
}
// These take no lock and depend only on the ring's fixed size.
int32_t Next_sung(int32_t index) {
  return sung_ring.Next(index);
}
int32_t Next_note(int32_t index) {
  return note_ring.Next(index);
}
int32_t Next_measure(int32_t index) {
  return measure_ring.Next(index);
}

void Walk_sung(int32_t from, int32_t to, Sung_visitor visit, void* context) {
  // The range is found and visited under one hold of the lock, so no append can land between the
  // two steps.
  std::lock_guard lock(sung_ring.mutex);
  Walk(sung_ring, Sung_range_locked(from, to), visit, context);
}

void Walk_notes(int32_t from, int32_t to, Note_visitor visit, void* context) {
  std::lock_guard lock(note_ring.mutex);
  Walk(note_ring, Interval_range_locked(note_ring, from, to), visit, context);
}

void Walk_measures(int32_t from, int32_t to, Measure_visitor visit, void* context) {
  std::lock_guard lock(measure_ring.mutex);
  Walk(measure_ring, Interval_range_locked(measure_ring, from, to), visit, context);
}

std::optional<Played_measure> Measure_at(int32_t t) {
  std::lock_guard lock(measure_ring.mutex);
  Ring<Played_measure>& ring = measure_ring;
  if (!ring.Ready()) {
    return std::nullopt;
  }
  // From the slot before head down to tail. On an empty ring that visits cleared
  // slots, whose zero fields match only t = 0.
  for (int32_t i = ring.Newest();; i = ring.Previous(i)) {
    // Both ends count, so a t equal to one measure's end and the next measure's start returns the
    // newer measure.
    if (ring[i].start <= t && t <= ring[i].end) {
      return ring[i];
    }
    if (i == ring.tail) {
      return std::nullopt;
    }
  }
}

void Cut_at(int32_t t) {
  {
    std::lock_guard lock(note_ring.mutex);
    // Caps the end of every stored note at t. Each ring is locked in turn, never both at once.
    for (int32_t i = note_ring.tail; i != note_ring.head; i = note_ring.Next(i)) {
      if (note_ring[i].end > t) {
        note_ring[i].end = t;
      }
    }
  }
  std::lock_guard lock(measure_ring.mutex);
  for (int32_t i = measure_ring.tail; i != measure_ring.head; i = measure_ring.Next(i)) {
    if (measure_ring[i].end > t) {
      measure_ring[i].end = t;
    }
  }
}

void Clear_measures() {
  std::lock_guard lock(measure_ring.mutex);
  measure_ring.Clear();
}

// Each ring is cleared under its own lock, so another thread may see the sung points cleared while
// the notes are still there.
void Clear_all() {
  {
    std::lock_guard lock(sung_ring.mutex);
    sung_ring.Clear();
  }
  {
    std::lock_guard lock(note_ring.mutex);
    note_ring.Clear();
  }
  Clear_measures();
}

int32_t First_sung_time() {
  std::lock_guard lock(sung_ring.mutex);
  // An empty but ready ring returns the zeroed tail slot, that is 0.
  return sung_ring.Ready() ? sung_ring[sung_ring.tail].time : 0;
}

int32_t Last_sung_time() {
  std::lock_guard lock(sung_ring.mutex);
  return sung_ring.Ready() ? sung_ring[sung_ring.Newest()].time : 0;
}

int32_t Sung_count() {
  return Count_of(sung_ring);
}
int32_t Note_count() {
  return Count_of(note_ring);
}
int32_t Measure_count() {
  return Count_of(measure_ring);
}

}  // namespace data_pkg
