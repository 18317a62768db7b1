/*
 * Holds the texts and picture for the about window; Execute builds a TAboutWnd from them and shows
 * it modally.
 */
#include "shell/AboutBox.h"

#include "resources/Texts.h"
#include "shell/AboutFormU.h"

namespace qm {

TAboutBox::TAboutBox(QObject* parent)
    : QObject(parent),
      Copyright(texts::AboutCopyright()),
      Url(texts::AboutUrl()),
      Warning(texts::AboutWarning()) {}

void TAboutBox::Execute(QWidget* parent) {
  TAboutWnd wnd(*this, parent);
  wnd.exec();
}

}  // namespace qm
