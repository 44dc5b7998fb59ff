/*
 * Builds a one-row floating frame holding a label and Run and Stop buttons. Each button forwards
 * its click to OnRun or OnStop, but only when that callback is set. The frame starts hidden, and
 * its owner places it and shows it.
 */
#include "chromatogram/ui/RunPanel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace elx {

TRunPanel::TRunPanel(QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("RunPanel"));
  setFrameShape(QFrame::StyledPanel);
  setAutoFillBackground(true);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(8, 6, 8, 6);
  auto* label = new QLabel(tr("Waiting for the start mark"), this);
  row->addWidget(label);
  FRun = new QPushButton(tr("&Run"), this);
  FRun->setObjectName(QStringLiteral("RunButton"));
  // As the default button, Run is the one Enter presses once the panel has focus.
  FRun->setDefault(true);
  FRun->setAutoDefault(true);
  FStop = new QPushButton(tr("&Stop"), this);
  FStop->setObjectName(QStringLiteral("StopButton"));
  row->addWidget(FRun);
  row->addWidget(FStop);
  connect(FRun, &QPushButton::clicked, this, [this] {
    if (OnRun) OnRun();
  });
  connect(FStop, &QPushButton::clicked, this, [this] {
    if (OnStop) OnStop();
  });
  // The frame is sized to its contents before it is hidden, so the owner can place it from its
  // size.
  adjustSize();
  hide();
}

}  // namespace elx
