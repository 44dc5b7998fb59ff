/*
 * Lets the operator pick the template of a new analysis or sequence from two icon lists on tabs,
 * with the remembered choice preselected. OK is enabled only while the list on the current tab has
 * a selection, and accepting stores the choice as the remembered default for its kind.
 * ChooseNewItem first makes sure the default templates exist, then runs the dialog modally and
 * returns the choice, or nothing when it is cancelled.
 */
#include "chromatogram/ui/NewItemsDialog.h"

#include <QDialogButtonBox>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <exception>

#include "app/Options.h"
#include "chromatogram/Templates.h"
#include "core/Services.h"

namespace elx {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

TNewItemsDialog::TNewItemsDialog(const std::string& templateDir, const TTemplateLists& lists, QWidget* parent)
    : QDialog(parent), FPages(new QTabWidget(this)) {
  setObjectName(QStringLiteral("NewItemsDialog"));
  setWindowTitle(tr("New Items (") + Q(templateDir) + QStringLiteral(")"));
  FPages->setObjectName(QStringLiteral("NewItemsPages"));
  // The analysis list is tab 0 and the sequence list tab 1; CurrentList relies on this order.
  FAnalysis = MakeList(lists.Analysis, Options().DefAnalTemplate, "AnalysisList");
  FSequence = MakeList(lists.Sequence, Options().DefAnalSeq, "SequenceList");
  FPages->addTab(FAnalysis, tr("&Analysis"));
  FPages->addTab(FSequence, tr("&Sequence"));

  auto* buttons = new QDialogButtonBox(this);
  FOk = buttons->addButton(tr("&OK"), QDialogButtonBox::AcceptRole);
  FOk->setObjectName(QStringLiteral("OkButton"));
  FOk->setDefault(true);
  QPushButton* cancel = buttons->addButton(tr("Cancel"), QDialogButtonBox::RejectRole);
  cancel->setObjectName(QStringLiteral("CancelButton"));
  connect(buttons, &QDialogButtonBox::accepted, this, &TNewItemsDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &TNewItemsDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(FPages, 1);
  layout->addWidget(buttons);
  connect(FPages, &QTabWidget::currentChanged, this, &TNewItemsDialog::UpdateOk);
  resize(640, 380);
  // Sets the starting state of OK from the preselected items.
  UpdateOk();
}

QListWidget* TNewItemsDialog::MakeList(const std::vector<std::string>& items, const std::string& remembered,
                                       const char* name) {
  auto* list = new QListWidget(this);
  list->setObjectName(QString::fromLatin1(name));
  list->setViewMode(QListView::IconMode);
  list->setMovement(QListView::Static);
  list->setResizeMode(QListView::Adjust);
  list->setWordWrap(true);
  list->setIconSize(QSize(32, 32));
  list->setGridSize(QSize(196, 76));
  list->setSpacing(4);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  const QIcon icon = style()->standardIcon(QStyle::SP_FileIcon);
  QListWidgetItem* preselect = nullptr;
  for (const std::string& s : items) {
    auto* item = new QListWidgetItem(icon, Q(s), list);
    // The first item equal to the remembered name wins; failing that the first item is used, and
    // an empty list has nothing selected, which leaves OK disabled.
    if (!preselect && !remembered.empty() && s == remembered) preselect = item;
  }
  if (!preselect && list->count() > 0) preselect = list->item(0);
  if (preselect) list->setCurrentItem(preselect);
  connect(list, &QListWidget::itemSelectionChanged, this, &TNewItemsDialog::UpdateOk);
  // A double click confirms whenever OK would.
  connect(list, &QListWidget::itemDoubleClicked, this, [this] {
    // The double click follows the same rule as OK, so an empty selection cannot close the dialog.
    if (FOk->isEnabled()) accept();
  });
  return list;
}

// Any index other than 1 means the analysis list.
QListWidget* TNewItemsDialog::CurrentList() const { return FPages->currentIndex() == 1 ? FSequence : FAnalysis; }

std::optional<TNewItem> TNewItemsDialog::Chosen() const {
  const QList<QListWidgetItem*> selected = CurrentList()->selectedItems();
  if (selected.isEmpty()) return std::nullopt;
  // The kind comes from the list, and the caption is the item's text.
  return TNewItem{CurrentList() == FSequence, selected.front()->text().toStdString()};
}

void TNewItemsDialog::UpdateOk() { FOk->setEnabled(Chosen().has_value()); }

void TNewItemsDialog::accept() {
  const std::optional<TNewItem> chosen = Chosen();
  // Accepting with nothing chosen leaves the dialog open.
  if (!chosen) return;
  (chosen->Sequence ? Options().DefAnalSeq : Options().DefAnalTemplate) = chosen->Caption;
  QDialog::accept();
}

std::optional<TNewItem> ChooseNewItem(QWidget* parent, const std::string& templateDir, bool devMode,
                                      std::function<void(QDialog&)> onShow) {
  try {
    // A failure while creating the default templates is logged and shown, but the dialog still
    // opens with the templates that are listed.
    EnsureDefaultTemplates(templateDir, devMode);
  } catch (const std::exception& e) {
    LogLine(std::string("ERR: New Items: ") + e.what());
    Ask(TPromptKind::Error, e.what());
  }
  TNewItemsDialog dialog(templateDir, ListTemplates(templateDir), parent);
  // A zero timer runs `onShow` once exec has started its event loop; capturing by reference is
  // sound because both the dialog and `onShow` outlive exec.
  if (onShow) QTimer::singleShot(0, &dialog, [&dialog, &onShow] { onShow(dialog); });
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  // Chosen is read again after the dialog closes, while the dialog still exists.
  return dialog.Chosen();
}

}  // namespace elx
