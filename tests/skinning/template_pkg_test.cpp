/*
 * Checks the dialog template builder byte by byte. New_template writes a header with the caption,
 * font size and face, Add_control appends aligned items and raises the item count, and
 * Free_template releases the buffer. Word and Dword read little-endian values out of Bytes. Items
 * walks the buffer the way the dialog manager reads it, so each test can compare decoded items
 * with expected styles, atoms and titles. An unconvertible text raises Banal_error and leaves
 * Position and the item count unchanged; a full buffer also ends in Banal_error.
 */
#include "skinning/template_pkg.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/common_types.h"

namespace {

using template_pkg::Control_kind;
using template_pkg::Template_ptr;

// Reads the little-endian 16-bit value at byte offset at, low byte first, so bytes 230, 0 read as
// 230; there is no bounds check, so at + 1 must lie inside Bytes.
uint16_t Word(const template_pkg::Dialog_template& t, int32_t at) {
  return static_cast<uint16_t>(t.Bytes[at] | (t.Bytes[at + 1] << 8));
}
uint32_t Dword(const template_pkg::Dialog_template& t, int32_t at) {
  // Two words with the low word first: bytes 40 00 C4 10 read back as 0x10C40040.
  return Word(t, at) | (static_cast<uint32_t>(Word(t, at + 2)) << 16);
}

// Little-endian UTF-16 image of an ASCII text with its terminating 0.
std::vector<uint8_t> Utf16(const std::string& ascii) {
  // Each ASCII byte becomes one unit with a zero high byte, and the two trailing zeros add the
  // terminator, so "OK" gives 6 bytes.
  std::vector<uint8_t> out;
  for (char c : ascii) {
    out.push_back(static_cast<uint8_t>(c));
    out.push_back(0);
  }
  out.push_back(0);
  out.push_back(0);
  return out;
}

TEST(Template_pkg, Header_is_byte_exact) {
  Template_ptr t(template_pkg::New_template(230, 107, "Options"));
  // The fixed part of the header, in write order, is 4+4+2+4+4+4 = 22 bytes, so the caption always
  // starts at offset 22, where Items also begins scanning.
  std::vector<uint8_t> want = {0x40, 0x00, 0xC4, 0x10,  // style
                               0,    0,    0,    0,     // extended style
                               0,    0,                 // item count
                               0,    0,    0,    0,     // x, y
                               230,  0,    107,  0,     // width, height
                               0,    0,    0,    0};    // menu, class
  for (uint8_t b : Utf16("Options"))
    want.push_back(b);
  // The font size is a single word, written right after the caption's terminator.
  want.push_back(8);  // points
  want.push_back(0);
  for (uint8_t b : Utf16("MS Shell Dlg"))
    want.push_back(b);
  // Position is the write cursor; with no items added it sits just past the face name's
  // terminator.
  ASSERT_EQ(t->Position, static_cast<int32_t>(want.size()));
  EXPECT_EQ(std::vector<uint8_t>(t->Bytes, t->Bytes + want.size()), want);
  // Every byte past the cursor must be zero, so the buffer starts out cleared.
  for (int32_t i = t->Position; i < template_pkg::TEMPLATE_SIZE; ++i)
    ASSERT_EQ(t->Bytes[i], 0);
  // Items aligns item offsets relative to the buffer start, which matches real 4-byte alignment
  // only when Bytes itself is aligned.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(t->Bytes) % 4, 0u);
}

TEST(Template_pkg, Long_caption_is_cut_to_fifty_units) {
  Template_ptr t(template_pkg::New_template(10, 10, std::string(80, 'a')));
  // Caption unit k sits at offset 22 + 2k: units 0 to 48 keep the text, and unit 49 is the
  // terminator, so the caption has 50 units counting it.
  EXPECT_EQ(Word(*t, 22 + 2 * 48), 'a');
  EXPECT_EQ(Word(*t, 22 + 2 * 49), 0);  // the 50th unit is the terminator
  // Offset 122 holds the font size 8, which shows the cut caption shifts nothing after it.
  EXPECT_EQ(Word(*t, 22 + 2 * 50), 8);  // then the font size
}

// One decoded item: at is its aligned start offset, and the remaining fields are read straight
// from the item's words.
struct Item {
  int32_t at;
  uint32_t style;
  uint16_t x, y, w, h, id, atom;
  std::vector<uint16_t> title;  // units, terminator included
};

// Reads the items back the way the dialog manager does.
std::vector<Item> Items(const template_pkg::Dialog_template& t) {
  // Skips the header: the caption from offset 22 to its terminator, the points word, then the face
  // name and its terminator.
  int32_t p = 22;
  while (Word(t, p) != 0)
    p += 2;    // caption
  p += 2 + 2;  // terminator, points
  while (Word(t, p) != 0)
    p += 2;  // face
  p += 2;
  std::vector<Item> items;
  // The word at offset 8 is the header's item count, so the loop reads exactly as many items as
  // Add_control recorded.
  for (int i = 0; i < Word(t, 8); ++i) {
    // Rounds up to a multiple of 4: p = 61 becomes 64, while p = 64 stays.
    p = (p + 3) / 4 * 4;
    Item it;
    it.at = p;
    // Item layout: the style dword at +0, a dword at +4 that is not checked, then the x, y, w, h
    // and id words at +8 to +16, the number mark at +18 and the atom at +20.
    it.style = Dword(t, p);
    it.x = Word(t, p + 8);
    it.y = Word(t, p + 10);
    it.w = Word(t, p + 12);
    it.h = Word(t, p + 14);
    it.id = Word(t, p + 16);
    EXPECT_EQ(Word(t, p + 18), 0xFFFF);
    it.atom = Word(t, p + 20);
    p += 22;
    // Reads units up to and including the terminator, so an empty title still yields {0}.
    do {
      it.title.push_back(Word(t, p));
      p += 2;
    } while (it.title.back() != 0);
    EXPECT_EQ(Word(t, p), 0);  // creation data size
    p += 2;
    items.push_back(it);
  }
  // After the last item, p must land exactly on Position, so no stray bytes may follow the last
  // item.
  EXPECT_EQ(p, t.Position);
  return items;
}

TEST(Template_pkg, Items_styles_alignment_and_titles) {
  Template_ptr t(template_pkg::New_template(230, 150, "Options"));
  template_pkg::Add_control(t.get(), 30, 125, 40, 16, 1, "OK", Control_kind::BUTTON);
  template_pkg::Add_control(t.get(), 120, 125, 40, 16, 2, "Cancel", Control_kind::BUTTON);
  template_pkg::Add_control(t.get(), 12, 15, 80, 12, 200, "Odd", Control_kind::STATIC);
  // This combo box is given a text, but its title is expected back empty, as {0}.
  template_pkg::Add_control(t.get(), 100, 15, 40, 36, 300, "ignored", Control_kind::COMBO_BOX);
  template_pkg::Add_control(t.get(), 1, 2, 3, 4, 201, "", Control_kind::STATIC);
  template_pkg::Add_control(t.get(), 5, 6, 7, 8, 400, "x", Control_kind::EDIT);
  template_pkg::Add_control(t.get(), 5, 6, 7, 8, 401, "", Control_kind::LIST_BOX);
  template_pkg::Add_control(t.get(), 5, 6, 7, 8, 402, "", Control_kind::SCROLL_BAR);
  EXPECT_EQ(template_pkg::Item_count(*t), 8);
  const std::vector<Item> items = Items(*t);
  ASSERT_EQ(items.size(), 8u);
  struct Want {
    uint32_t style;
    uint16_t atom;
    std::vector<uint16_t> title;
  };
  // OK and Cancel differ in style (0x50010001 against 0x50010000) only because OK is the very
  // first item; the test after this one checks that rule.
  const Want want[] = {
      {0x50010001, 0x80, {'O', 'K', 0}},
      {0x50010000, 0x80, {'C', 'a', 'n', 'c', 'e', 'l', 0}},
      {0x50000000, 0x82, {'O', 'd', 'd', 0}},
      {0x50010002, 0x85, {0}},
      {0x50000000, 0x82, {0}},
      {0x50010000, 0x81, {'x', 0}},
      {0x50010000, 0x83, {0}},
      {0x50000000, 0x84, {0}},
  };
  for (size_t i = 0; i < items.size(); ++i) {
    // Every item must start on a 4-byte boundary, whatever the length of the title before it.
    EXPECT_EQ(items[i].at % 4, 0) << i;
    EXPECT_EQ(items[i].style, want[i].style) << i;
    EXPECT_EQ(items[i].atom, want[i].atom) << i;
    EXPECT_EQ(items[i].title, want[i].title) << i;
  }
  // Spot checks that the geometry and id land in their own fields and are not swapped.
  EXPECT_EQ(items[1].x, 120);
  EXPECT_EQ(items[1].h, 16);
  EXPECT_EQ(items[3].id, 300);
  EXPECT_EQ(items[3].h, 36);
}

TEST(Template_pkg, Button_first_only_when_it_is_the_very_first_item) {
  Template_ptr t(template_pkg::New_template(100, 50, "x"));
  template_pkg::Add_control(t.get(), 0, 0, 10, 10, 200, "Label", Control_kind::STATIC);
  template_pkg::Add_control(t.get(), 0, 0, 10, 10, 1, "OK", Control_kind::BUTTON);
  // A button added after a static gets the same style as Cancel, not the first-item style.
  EXPECT_EQ(Items(*t)[1].style, 0x50010000u);
}

TEST(Template_pkg, Unconvertible_text_raises_banal_error_and_keeps_the_template) {
  Template_ptr t(template_pkg::New_template(100, 50, "x"));
  // Cursor saved before the failing add, to show that the failure writes nothing.
  const int32_t before = t->Position;
  try {
    // A static's text goes through the conversion, which rejects this byte.
    template_pkg::Add_control(t.get(), 0, 0, 10, 10, 1, "bad \x81 byte", Control_kind::STATIC);
    FAIL() << "no error";
  } catch (const common_types::Banal_error& e) {
    EXPECT_EQ(e.Message(), "template_pkg:167");
    EXPECT_STREQ(e.Full_name(), "COMMON_TYPES.BANAL_ERROR");
  }
  // The failure leaves Position and the item count untouched, so the template stays usable for
  // later adds.
  EXPECT_EQ(t->Position, before);
  EXPECT_EQ(template_pkg::Item_count(*t), 0);
  // A combo box never converts its text, so the same bytes pass there.
  template_pkg::Add_control(t.get(), 0, 0, 10, 10, 1, "bad \x81 byte", Control_kind::COMBO_BOX);
  EXPECT_EQ(template_pkg::Item_count(*t), 1);
}

TEST(Template_pkg, Eight_bit_texts_convert_to_utf16) {
  Template_ptr t(template_pkg::New_template(100, 50, "x"));
  // Both the lone 8-bit byte E9 and the two-byte sequence C3 A9 come out as unit 0xE9.
  template_pkg::Add_control(t.get(), 0, 0, 10, 10, 1, "\xe9t\xc3\xa9", Control_kind::STATIC);
  EXPECT_EQ(Items(*t)[0].title, (std::vector<uint16_t>{0xE9, 't', 0xE9, 0}));
}

// A text holding a NUL (a track name from a file may) ends there: the template
// is byte for byte the one built from the text before it, so the bytes after
// the NUL cannot pass for the fields that follow.
TEST(Template_pkg, Texts_end_at_their_first_nul) {
  struct Row {
    std::string text, before_nul;
  } rows[] = {
      {std::string("ab\0cd", 5), "ab"},
      {std::string("\0\x01\x00\xff\xff\x80\x00", 7), ""},
      {std::string("Piano\0", 6), "Piano"},
      {"no nul", "no nul"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.before_nul);
    for (Control_kind kind : {Control_kind::STATIC, Control_kind::EDIT, Control_kind::BUTTON}) {
      // got gets the full text, NUL included, as its caption and titles, while want gets only the
      // part before the NUL.
      Template_ptr got(template_pkg::New_template(100, 50, r.text));
      Template_ptr want(template_pkg::New_template(100, 50, r.before_nul));
      // Two items are added, so any trailing bytes leaking into the first item would shift the
      // second one.
      for (int i = 0; i < 2; ++i) {
        template_pkg::Add_control(got.get(), 1, 2, 3, 4, 5, r.text, kind);
        template_pkg::Add_control(want.get(), 1, 2, 3, 4, 5, r.before_nul, kind);
      }
      ASSERT_EQ(got->Position, want->Position);
      // The whole buffer is compared, including the zero tail past Position.
      EXPECT_EQ(std::memcmp(got->Bytes, want->Bytes, template_pkg::TEMPLATE_SIZE), 0);
      EXPECT_EQ(Items(*got).size(), 2u);
    }
  }
}

// A title's first unit 0xFFFF would make the reader take a number and read the
// rest of the title as the following fields; it becomes U+FFFD. Elsewhere in a
// title, or in the caption, nothing is ambiguous and it stays.
TEST(Template_pkg, A_title_never_starts_with_the_number_mark) {
  struct Row {
    const char* text;
    std::vector<uint16_t> title;
  } rows[] = {
      {"\xef\xbf\xbfz", {0xFFFD, 'z', 0}},
      {"\xef\xbf\xbf", {0xFFFD, 0}},
      {"z\xef\xbf\xbf", {'z', 0xFFFF, 0}},
      {"\xef\xbf\xbd", {0xFFFD, 0}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    Template_ptr t(template_pkg::New_template(100, 50, "x"));
    template_pkg::Add_control(t.get(), 0, 0, 10, 10, 1, r.text, Control_kind::STATIC);
    // The second item shows the reader stays in step: its id must still read as 2.
    template_pkg::Add_control(t.get(), 0, 0, 10, 10, 2, "next", Control_kind::EDIT);
    const auto items = Items(*t);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].title, r.title);
    EXPECT_EQ(items[1].id, 2);
  }
}

TEST(Template_pkg, A_full_template_refuses_more_items) {
  Template_ptr t(template_pkg::New_template(100, 50, "x"));
  // Long titles fill the buffer quickly, and the loop runs until Add_control throws.
  const std::string text(200, 'w');
  int added = 0;
  try {
    for (;; ++added) {
      template_pkg::Add_control(t.get(), 0, 0, 1, 1, 1, text, Control_kind::STATIC);
    }
  } catch (const common_types::Banal_error&) {
  }
  EXPECT_GT(added, 10);
  // The failing add wrote no item, so the count equals the number of successful adds, and the
  // items still parse up to Position.
  EXPECT_EQ(template_pkg::Item_count(*t), added);
  EXPECT_LE(t->Position, template_pkg::TEMPLATE_SIZE);
  Items(*t);
  // release hands ownership back so that Free_template frees the buffer; Free_template then sets
  // the caller's pointer to null.
  template_pkg::Dialog_template* raw = t.release();
  template_pkg::Free_template(raw);
  EXPECT_EQ(raw, nullptr);
}

}  // namespace
