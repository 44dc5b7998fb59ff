#pragma once
// The window of a composed calibration: source analyses picked from the folders on the left, the
// composed peaks built from them, and for a peak with a curve its levels and a plot of the fit.
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "app/ui/DocumentWindow.h"

class QComboBox;
class QFileSystemModel;
class QLabel;
class QListWidget;
class QPushButton;
class QTreeView;

namespace elx {

class TCalData;
class TRecordTable;
class TVXObj;

// The levels of a composed peak (response across, amount up) and its fitted curve.
class TCalPlot : public QWidget {
  Q_OBJECT

 public:
  explicit TCalPlot(QWidget* parent = nullptr);
  void SetPeak(TVXObj* peak);
  QSize sizeHint() const override { return {162, 162}; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  TVXObj* FPeak = nullptr;
};

class TCalForm : public QWidget, public IDocumentWindow {
  Q_OBJECT

 public:
  // Opens the calibration file, or starts a new one (empty name) with the data folder as DefDir.
  explicit TCalForm(const std::string& fileName, QWidget* parent = nullptr);
  // For sequences: the calibration file with a default fit type and source files to add.
  TCalForm(const std::string& fileName, int defaultFitType, const std::vector<std::string>& sources,
           QWidget* parent = nullptr);
  ~TCalForm() override;

  TCalData& Data() const { return *FData; }
  void AddSelectedFiles();
  void RemoveSelectedSources();
  void Compose();
  // Saves under the file's name, asking for one when the calibration has none; false when not saved.
  bool SaveFile();
  // The file menu's Save and Save As.
  std::string DocumentFileName() const override;
  bool DocumentNeedsName() const override;
  bool DocumentModified() const override;
  std::string SaveFilter() const override { return "Calibration File (*.VXC)|*.VXC"; }
  void SaveDocument(const std::string& fileName) override;
  void CreateLevel();
  void UpdateCurve();
  // Shows the folder's analyses in the file list.
  void ShowFolder(const QString& folder);
  QListWidget* FileList() const { return FFiles; }
  TRecordTable* SourcesGrid() const { return FSourcesGrid; }
  TRecordTable* PeaksGrid() const { return FPeaksGrid; }
  TRecordTable* LevelsGrid() const { return FLevelsGrid; }
  TCalPlot* Plot() const { return FPlot; }

 protected:
  void closeEvent(QCloseEvent* e) override;

 private:
  void Build();
  void LoadDefaults();
  void StoreDefaults();
  void PeakSelected(TVXObj* peak);
  void UpdateCaption();

  std::unique_ptr<TCalData> FData;
  QFileSystemModel* FFolders = nullptr;
  QTreeView* FFolderTree = nullptr;
  QListWidget* FFiles = nullptr;
  QString FFolder;
  QComboBox *FFitType = nullptr, *FResponseBase = nullptr, *FOriginUse = nullptr;
  TRecordTable *FSourcesGrid = nullptr, *FPeaksGrid = nullptr, *FLevelsGrid = nullptr;
  QWidget* FLevelsBox = nullptr;
  TCalPlot* FPlot = nullptr;
  TVXObj* FPeak = nullptr;
};

}  // namespace elx
