// Form1 as the sysop sees it on the 80x25 screen: the tests' own statement
// of its layout, written apart from the program's table so that a slip in
// either shows as a failure. Where each caption and each field stands, in
// which colours, how many characters each field's value keeps in the file,
// and which keys the field takes. Plain C as well as C++: the benchmark's
// floor program paints the same form from it.
#pragma once

enum {
  kLayoutRows = 25,
  kLayoutColumns = 80,
  kLayoutFieldColumn = 37,  // where every field begins
  kLayoutLabelCount = 14,
  kLayoutFieldCount = 12,
};

// PC attributes: background * 16 + foreground.
enum {
  kLayoutBackground = 0x70,  // black on light grey: the form and its labels
  kLayoutBar = 0x1F,         // bright white on blue: the title and hint rows
  kLayoutField = 0x71,       // blue on light grey
  kLayoutSelection = 0x17,   // light grey on blue: the focused field's
                             // selected text
};

typedef struct {
  int row;
  int column;  // of the caption's first character, as shown
  const char* caption;
} LayoutLabel;

// In screen order: the title first, the hint last.
static const LayoutLabel kLayoutLabels[kLayoutLabelCount] = {
    {0, 27, "QAV Callback Configuration"},
    {1, 23, "Sysop Name :"},
    {3, 19, "Your Area Code :"},
    {5, 6, "Do You Allow Long Distance? :"},
    {7, 2, "Send a WELCOME message to user? :"},
    {9, 8, "Send a MESSGAGE to Sysop? :"},
    {11, 7, "Security Level of New User :"},
    {13, 4, "Security Level given to SySop :"},
    {15, 8, "# of days until expiration :"},
    {17, 6, "New upgraded Security Level :"},
    {19, 7, "# of attemps to call user? :"},
    {21, 5, "Minutes to add to users time :"},
    {23, 1, "Add Area Code for local Area LD? :"},
    {24, 27, "Hit ESC to - Exit and Save"},
};

typedef enum { kFreeText, kDigits, kYesNo } LayoutKeys;

typedef struct {
  int row;
  int columns;  // on screen, from kLayoutFieldColumn
  int width;    // characters the file's value keeps
  LayoutKeys keys;
} LayoutField;

// Text1 to Text12, which is the tab order too.
static const LayoutField kLayoutFields[kLayoutFieldCount] = {
    {1, 37, 30, kFreeText},  {3, 4, 3, kDigits},  {5, 4, 1, kYesNo},
    {7, 4, 1, kYesNo},       {9, 4, 1, kYesNo},   {11, 37, 30, kFreeText},
    {13, 37, 30, kFreeText}, {15, 5, 3, kDigits}, {17, 37, 30, kFreeText},
    {19, 4, 1, kDigits},     {21, 5, 3, kDigits}, {23, 4, 1, kYesNo},
};
