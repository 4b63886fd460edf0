#include "app/BinWindow.h"

#include "app/BinPage.h"
#include "app/Display.h"
#include "app/Main.h"
#include "app/ShellTree.h"

#include <QAbstractItemView>
#include <QItemSelectionModel>
#include <QLayout>
#include <QListView>
#include <QSignalBlocker>
#include <QTabWidget>

namespace {

// The bin's view of the window.
class TWindowBinHost : public TBinHost {
public:
    explicit TWindowBinHost(TMainForm& form) : form_(form) {}

    QWidget* MainWindow() override { return &form_; }
    bool BinPageActive() override { return !form_.IsFileManagerActive(); }
    void UpdatePageCaptions() override { form_.UpdatePageCaptions(); }
    // The strip and the preview show the bin only while its page is the active one.
    void LoadThumbnails() override {
        if (BinPageActive() && form_.LoadThumbnails) {
            form_.LoadThumbnails();
        }
    }
    void ClearDisplay() override {
        if (BinPageActive() && form_.Display) {
            form_.Display->ClearDisplay();
        }
    }
    void BinEntriesRemoved(const std::vector<int>& removed) override {
        (void)removed;
        ClearDisplay();
        LoadThumbnails();
    }
    const TFileRecordList* FileList() override { return &form_.FileList; }
    std::vector<int> FileListSelection() override {
        std::vector<int> rows;
        QItemSelectionModel* sm =
            form_.FileListView ? form_.FileListView->selectionModel() : nullptr;
        if (!sm) {
            return rows;
        }
        for (const QModelIndex& i : sm->selectedIndexes()) {
            if (i.row() >= 0 && size_t(i.row()) < form_.FileList.size()) {
                rows.push_back(i.row());
            }
        }
        std::sort(rows.begin(), rows.end());
        rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
        return rows;
    }
    QString TreePath() override { return form_.CurrentFolder(); }
    void ShowInManager(const QString& folder, const QString& name) override {
        if (form_.ShellTree) {
            form_.ShellTree->SetPath(folder);
        }
        // The page handler reads the folder again; it runs once, from the switch when there is
        // one.
        if (form_.IsFileManagerActive()) {
            form_.PageSwitched();
        } else {
            form_.PageControl1->setCurrentWidget(form_.FileMgrPage);
        }
        QListView* view = form_.FileListView;
        if (!view || !view->selectionModel()) {
            return;
        }
        view->selectionModel()->clear();
        const int row = FindRecordForLocate(form_.FileList, name);
        if (row >= 0) {
            const QModelIndex index = view->model()->index(row, 0);
            view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
            view->scrollTo(index, QAbstractItemView::PositionAtCenter);
        }
    }
    void SortModeChanged(int mode) override { form_.IBSortMode = mode; }

private:
    TMainForm& form_;
};

} // namespace

TBinPage* InstallImageBin(TMainForm& form) {
    auto* host = new TWindowBinHost(form);
    auto* page = new TBinPage(host, &form.BinList, form.ImageBinPage);
    // The page owns its host from here on.
    page->TakeHost(host);
    form.ImageBinPage->layout()->addWidget(page);
    page->UseWindowItems(
        [&form](const QString& name, std::function<void()> handler) -> QAction* {
            return form.action(name) ? form.AttachHandler(name, std::move(handler)) : nullptr;
        },
        form.menu(QStringLiteral("Bin1")));
    // The window's own page handler makes the active page's list the current one; a second
    // handler here would run after it and undo what it showed.
    form.LoadImageBinFile = [page](const QString& file) { page->LoadImageBinFile(file); };
    form.SortBin = [page] {
        page->ListChanged();
        page->Bin.SortBin();
        page->ListChanged();
    };
    form.RelayoutBinList = [page] { page->RelayoutBinList(); };
    form.StoreBinColumnWidths = [page] { page->StoreBinColumnWidths(); };
    form.ApplyBinColumnWidths = [page] { page->ApplyBinColumns(); };
    form.ReplaceBin = [page](const QStringList& names) { page->ReplaceWithNames(names); };
    form.RemoveBinEntries = [page](const std::vector<int>& rows) {
        // Marking the deleted rows must not show one of them: its file is gone.
        const QSignalBlocker quiet(page->IBListView->selectionModel());
        page->SelectIndexes(rows);
        page->IBClearSelectedClick();
    };
    return page;
}
