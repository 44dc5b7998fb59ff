// The tree of open files in its window: items follow the open documents, the panel edits the
// selected record.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTableWidget>

#include "app/ui/EditPanel.h"
#include "app/ui/RecordTable.h"
#include "app/ui/UsrTreeForm.h"
#include "core/OpenFilesTree.h"
#include "core/VXFObj.h"
#include "records/Chromatogram.h"
#include "records/Register.h"

namespace elx {
namespace {

QStringList ChildTexts(QTreeWidgetItem* item) {
  QStringList out;
  for (int i = 0; item && i < item->childCount(); ++i) out << item->child(i)->text(0);
  return out;
}

TEST(UsrTreeForm, ShowsTheOpenFilesAndEditsTheSelectedRecord) {
  RegisterRecordTypes();
  auto first = std::make_unique<TVXFObj>();
  first->SetFileName("/data/run1.VXF");
  TVXObj* peaks = first->Add(VXAID)->Add(VXPID);
  TVXObj* peak = peaks->Add(VXPRID);
  Set(*peak, TVXPRObj::PeakName, std::string("Glycine"));
  peaks->Add(VXPRID);

  TVXObjUsrTreeForm form;
  form.SetTree(TVXObjUsrTree::CreateTree());
  form.show();
  QTreeWidgetItem* files = form.View()->topLevelItem(0);
  ASSERT_NE(files, nullptr);
  EXPECT_EQ(files->text(0), "VXFFiles");
  EXPECT_TRUE(ChildTexts(files).contains("/data/run1.VXF"));

  // A document opened later shows up; one that closes goes away.
  auto second = std::make_unique<TVXFObj>();
  second->SetFileName("/data/run2.VXF");
  EXPECT_TRUE(ChildTexts(files).contains("/data/run2.VXF"));
  second.reset();
  EXPECT_FALSE(ChildTexts(files).contains("/data/run2.VXF"));

  // The peaks record: its two peaks in the table; a peak: its fields in the panel.
  TVXObjUsrNode* node = form.Tree()->FindRootNode(*first);
  ASSERT_NE(node, nullptr);
  QTreeWidgetItem* rootItem = form.View()->ItemOf(node);
  ASSERT_NE(rootItem, nullptr);
  QTreeWidgetItem* peaksItem = rootItem->child(0)->child(0);
  ASSERT_NE(peaksItem, nullptr);
  form.View()->setCurrentItem(peaksItem);
  EXPECT_EQ(form.Panel()->Record(), peaks);
  EXPECT_EQ(form.Table()->rowCount(), 2);
  form.View()->setCurrentItem(peaksItem->child(0));
  EXPECT_EQ(form.Panel()->Record(), peak);
  auto* name = form.Panel()->findChild<QLineEdit*>("PeakNameEdit");
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->text(), "Glycine");
  if (const QString dir = qEnvironmentVariable("ELX_SCREENSHOTS"); !dir.isEmpty()) {
    form.View()->setCurrentItem(peaksItem);
    QApplication::processEvents();
    form.grab().save(dir + "/tree-form-peaks.png");
    form.View()->setCurrentItem(peaksItem->child(0));
    QApplication::processEvents();
    form.grab().save(dir + "/tree-form.png");
  }

  // A deleted record takes its item along; the panel lets go of it (and shows what is selected then).
  peaks->DeleteChild(0);
  EXPECT_EQ(peaksItem->childCount(), 1);
  EXPECT_TRUE(form.Panel()->Record() == nullptr || form.Panel()->Record() == peaks->Child(0));
  // The document closes while the window is open.
  first.reset();
  EXPECT_EQ(files->childCount(), 0);
}

}  // namespace
}  // namespace elx
