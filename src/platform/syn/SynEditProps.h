// The editor's published settings as sub-objects, so the settings saver can
// keep them by name: Gutter, Font, BookMarkOptions, SelectedColor and the
// key-stroke collection. Each writes through to its editor; values the editor
// cannot show are kept so they come back as they were stored.
#pragma once

#include <QObject>
#include <QString>
#include <vector>

#include "platform/props/PropTypes.h"

namespace qm {

class TSynEdit;

class TSynGutter : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool AutoSize READ AutoSize WRITE SetAutoSize)
  Q_PROPERTY(qm::TColor Color READ Color WRITE SetColor)
  Q_PROPERTY(qm::TCursor Cursor READ Cursor WRITE SetCursor)
  Q_PROPERTY(int DigitCount READ DigitCount WRITE SetDigitCount)
  Q_PROPERTY(bool LeadingZeros MEMBER leadingZeros_)
  Q_PROPERTY(int LeftOffset READ LeftOffset WRITE SetLeftOffset)
  Q_PROPERTY(int RightOffset READ RightOffset WRITE SetRightOffset)
  Q_PROPERTY(bool ShowLineNumbers READ ShowLineNumbers WRITE SetShowLineNumbers)
  Q_PROPERTY(bool UseFontStyle READ UseFontStyle WRITE SetUseFontStyle)
  Q_PROPERTY(bool Visible READ Visible WRITE SetVisible)
  Q_PROPERTY(int Width READ Width WRITE SetWidth)
  Q_PROPERTY(bool ZeroStart MEMBER zeroStart_)
public:
  explicit TSynGutter(TSynEdit* editor);
  TColor Color() const { return color_; }
  void SetColor(TColor c);
  // The glyph column is LeftOffset wide; the numbers take DigitCount digits
  // (more as the text grows, with AutoSize) and RightOffset after them; the
  // whole gutter is at least Width. Stored values are held to sane ranges.
  bool AutoSize() const { return autoSize_; }
  void SetAutoSize(bool v);
  TCursor Cursor() const { return cursor_; }
  void SetCursor(TCursor c);
  int DigitCount() const { return digitCount_; }
  void SetDigitCount(int n);
  int LeftOffset() const { return leftOffset_; }
  void SetLeftOffset(int pixels);
  int RightOffset() const { return rightOffset_; }
  void SetRightOffset(int pixels);
  bool UseFontStyle() const { return useFontStyle_; }
  void SetUseFontStyle(bool v);
  int Width() const { return width_; }
  void SetWidth(int pixels);
  bool ShowLineNumbers() const;
  void SetShowLineNumbers(bool v);
  bool Visible() const;
  void SetVisible(bool v);

private:
  TSynEdit* editor_;
  bool autoSize_ = false;
  TColor color_{clBtnFace};
  TCursor cursor_{0};
  int digitCount_ = 4;
  bool leadingZeros_ = false;
  int leftOffset_ = 16;
  int rightOffset_ = 2;
  bool useFontStyle_ = true;
  int width_ = 30;
  bool zeroStart_ = false;
};

class TSynFont : public QObject {
  Q_OBJECT
public:
  enum TFontPitch { fpDefault, fpVariable, fpFixed };
  Q_ENUM(TFontPitch)
  enum TFontStyle { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
  Q_DECLARE_FLAGS(TFontStyles, TFontStyle)
  Q_FLAG(TFontStyles)

private:
  Q_PROPERTY(qm::TFontCharset Charset MEMBER charset_)
  Q_PROPERTY(qm::TColor Color MEMBER color_)
  Q_PROPERTY(int Height READ Height WRITE SetHeight)
  Q_PROPERTY(QString Name READ Name WRITE SetName)
  Q_PROPERTY(TFontPitch Pitch READ Pitch WRITE SetPitch)
  Q_PROPERTY(int Size READ Size WRITE SetSize)
  Q_PROPERTY(TFontStyles Style READ Style WRITE SetStyle)

public:
  explicit TSynFont(TSynEdit* editor);
  // Height in negative pixels, Size in points, one from the other at 96 dpi.
  int Height() const;
  void SetHeight(int h);
  QString Name() const;
  void SetName(const QString& name);
  TFontPitch Pitch() const;
  void SetPitch(TFontPitch p);
  int Size() const;
  void SetSize(int points);
  TFontStyles Style() const;
  void SetStyle(TFontStyles s);

private:
  TSynEdit* editor_;
  TFontCharset charset_{1};
  TColor color_{clSystemColor | 8};  // clWindowText
  TFontPitch pitch_ = fpFixed;
};

class TSynBookMarkOpt : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool DrawBookmarksFirst MEMBER drawFirst_)
  Q_PROPERTY(bool EnableKeys MEMBER enableKeys_)
  Q_PROPERTY(bool GlyphsVisible MEMBER glyphsVisible_)
  Q_PROPERTY(int LeftMargin MEMBER leftMargin_)
  Q_PROPERTY(int Xoffset MEMBER xOffset_)
public:
  using QObject::QObject;

private:
  bool drawFirst_ = true;
  bool enableKeys_ = true;
  bool glyphsVisible_ = true;
  int leftMargin_ = 2;
  int xOffset_ = 12;
};

// clHighlight and clHighlightText are the style's own selection colours.
class TSynSelectedColor : public QObject {
  Q_OBJECT
  Q_PROPERTY(qm::TColor Background READ Background WRITE SetBackground)
  Q_PROPERTY(qm::TColor Foreground READ Foreground WRITE SetForeground)
public:
  explicit TSynSelectedColor(TSynEdit* editor) : QObject(nullptr), editor_(editor) {}
  TColor Background() const;
  void SetBackground(TColor c);
  TColor Foreground() const;
  void SetForeground(TColor c);

private:
  TSynEdit* editor_;
};

class TSynEditKeyStrokeItem : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString Command MEMBER Command)
  Q_PROPERTY(int ShortCut MEMBER ShortCut)
  Q_PROPERTY(int ShortCut2 MEMBER ShortCut2)
public:
  using QObject::QObject;
  QString Command;
  int ShortCut = 0;
  int ShortCut2 = 0;
};

// The editor's key table as items; reading a stored table gives it to the
// editor at EndUpdate (unknown commands dropped, keys it cannot bind cleared).
class TSynEditKeyStrokesCollection : public TCollection {
  Q_OBJECT
public:
  explicit TSynEditKeyStrokesCollection(TSynEdit* editor) : TCollection(nullptr), editor_(editor) {}
  int Count() const override;
  QObject* Item(int index) const override;
  QObject* Add() override;
  void Clear() override;
  void EndUpdate() override;

private:
  void refresh() const;
  TSynEdit* editor_;
  mutable std::vector<TSynEditKeyStrokeItem*> items_;
  bool filling_ = false;
};

}  // namespace qm
