#pragma once
// The "New Items" dialog of File, New: the templates of the template folder on two pages, one
// for a new analysis and one for a new sequence. The default templates are made first when the
// folder lacks them; the item last chosen on each page is remembered in the options.
#include <QDialog>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QListWidget;
class QPushButton;
class QTabWidget;

namespace elx {

struct TTemplateLists;

// The chosen template: from the sequence page or the analysis page, and the item's text (the
// template's file name in the template folder).
struct TNewItem {
  bool Sequence;
  std::string Caption;
};

class TNewItemsDialog : public QDialog {
  Q_OBJECT

 public:
  // Lists the given templates; each page preselects the item remembered for it (the options'
  // DefAnalTemplate and DefAnalSeq), else its first item.
  TNewItemsDialog(const std::string& templateDir, const TTemplateLists& lists, QWidget* parent = nullptr);

  QTabWidget* Pages() const { return FPages; }
  QListWidget* AnalysisList() const { return FAnalysis; }
  QListWidget* SequenceList() const { return FSequence; }
  QPushButton* OkButton() const { return FOk; }
  // The page shown and the item selected on it; none without a selection.
  std::optional<TNewItem> Chosen() const;

  // OK: remembers the chosen item for its page; nothing without a selection.
  void accept() override;

 private:
  QListWidget* MakeList(const std::vector<std::string>& items, const std::string& remembered, const char* name);
  QListWidget* CurrentList() const;
  void UpdateOk();

  QTabWidget* FPages;
  QListWidget* FAnalysis = nullptr;
  QListWidget* FSequence = nullptr;
  QPushButton* FOk = nullptr;
};

// Makes the missing default templates (an error is shown and the listing goes on), then shows
// the dialog modally on the templates of `templateDir`. `devMode`: a device mode other than the
// network is set, so no network template is made. `onShow` runs once the dialog is up (tests).
// The chosen item, or none when the dialog was cancelled.
std::optional<TNewItem> ChooseNewItem(QWidget* parent, const std::string& templateDir, bool devMode,
                                      std::function<void(QDialog&)> onShow = {});

}  // namespace elx
