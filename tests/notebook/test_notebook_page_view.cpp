// The notebook page in a window, driven by mouse and keyboard: a tile opens
// the editor, typing reaches the working copy, Enter adds a checklist row and
// Backspace on an empty row removes it, Ctrl+F goes to the search field, and
// switching the page away saves what was just typed.
#include "core/l10n/velstrom_locale.h"
#include "fixtures/quick_window_driver.h"
#include "notebook/notebook_samples.h"
#include "notebook_local_rig.h"
#include "ui/app_language.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Velstrom_UiPlugin)
Q_IMPORT_QML_PLUGIN(Velstrom_NotebookPlugin)

using namespace Qt::StringLiterals;
using namespace velstrom;
using namespace velstrom::testing;

namespace {

const char *kScene = R"(
import QtQuick
import Velstrom.Notebook
Window {
    id: root
    width: 1280
    height: 720
    visible: true
    property bool pageShown: true
    DesktopCrossNotesScreen { anchors.fill: parent; enabled: root.pageShown }
}
)";

} // namespace

// The page over the sample notebooks, in a window of its own.
struct PageScene {
    NotebookLocalRig rig;
    VelstromLocale locale {&rig.prefs};
    AppLanguage language {&locale};
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;

    PageScene()
    {
        rig.seed(NotebookSamples::notebooks(rig.clock.now()));
        NotebookShellModel::setInstance(&rig.screen);
        AppLanguage::setInstance(&language);
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        window = createSceneWindow(engine, kScene);
    }
    ~PageScene()
    {
        window.reset();
        NotebookShellModel::setInstance(nullptr);
        AppLanguage::setInstance(nullptr);
    }
};

class TestNotebookPageView : public QObject {
    Q_OBJECT

    // Delegates of views are found through the item tree, not QObject children.
    static QQuickItem *find(QQuickItem *root, const QString &name)
    {
        if (root->objectName() == name && root->isVisible())
            return root;
        const QList<QQuickItem *> children = root->childItems();
        for (QQuickItem *child : children) {
            if (QQuickItem *found = find(child, name))
                return found;
        }
        return nullptr;
    }
    QQuickItem *item(QQuickWindow *window, const QString &name) const { return find(window->contentItem(), name); }

private Q_SLOTS:
    void keyboardAndMouseDriveTheEditor()
    {
        PageScene scene;
        NotebookLocalRig &rig = scene.rig;
        const std::unique_ptr<QQuickWindow> &window = scene.window;
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QTRY_COMPARE(rig.screen.openNotebookId(), QStringLiteral("trip"));

        // A tile opens its card; typing goes into the working copy.
        QQuickItem *tile = nullptr;
        QTRY_VERIFY((tile = item(window.get(), QStringLiteral("tile_trip-hotel"))));
        clickItem(window.get(), tile);
        QCOMPARE(rig.screen.view(), QStringLiteral("editor"));
        QQuickItem *body = item(window.get(), QStringLiteral("editorBody"));
        QVERIFY(body);
        clickItem(window.get(), body);
        QTest::keyClick(window.get(), Qt::Key_End, Qt::ControlModifier);
        typeText(window.get(), QStringLiteral(" Late."));
        QVERIFY(rig.screen.editorBody().endsWith(QStringLiteral(" Late.")));
        QVERIFY(rig.screen.savePending());

        // Leaving the page saves at once.
        window->setProperty("pageShown", false);
        QVERIFY(!rig.screen.savePending());
        QVERIFY(rig.storedCard("trip", "trip-hotel").value(u"content").toString().endsWith(QStringLiteral(" Late.")));
        window->setProperty("pageShown", true);
        QTRY_COMPARE(rig.screen.openNotebookId(), QStringLiteral("trip"));

        // A checklist: Enter in a row adds one below with the focus, Backspace on it removes it.
        QTRY_VERIFY((tile = item(window.get(), QStringLiteral("tile_trip-pack"))));
        clickItem(window.get(), tile);
        QCOMPARE(rig.screen.rows()->count(), 5);
        QQuickItem *rows = item(window.get(), QStringLiteral("checklistRows"));
        QVERIFY(rows);
        QQuickItem *firstField = find(rows, QStringLiteral("rowField"));
        QVERIFY(firstField);
        clickItem(window.get(), firstField);
        QTRY_VERIFY(firstField->hasActiveFocus());
        QTest::keyClick(window.get(), Qt::Key_Return);
        QCOMPARE(rig.screen.rows()->count(), 6);
        QVERIFY(!firstField->hasActiveFocus());
        typeText(window.get(), QStringLiteral("Hat"));
        QCOMPARE(rig.screen.rows()->rows().at(1).text, QStringLiteral("Hat"));
        for (int i = 0; i < 4; ++i)
            QTest::keyClick(window.get(), Qt::Key_Backspace);
        QCOMPARE(rig.screen.rows()->count(), 5);
        QTRY_VERIFY(firstField->hasActiveFocus());
        QTRY_VERIFY(!rig.screen.savePending());
        QCOMPARE(rig.storedCard("trip", "trip-pack").value(u"items").toArray().size(), 5);

        // Ctrl+F goes to the search field.
        QQuickItem *search = item(window.get(), QStringLiteral("notebookSearch"));
        QVERIFY(search);
        QTest::keyClick(window.get(), Qt::Key_F, Qt::ControlModifier);
        QTRY_VERIFY(search->hasActiveFocus());
        typeText(window.get(), QStringLiteral("sintra"));
        QCOMPARE(rig.screen.searchQuery(), QStringLiteral("sintra"));
        QCOMPARE(rig.screen.cards()->count(), 2);
    }

    // The menus and the rename dialog are built at their first opening.
    void theMenusAndTheRenameDialogActFromTheirButtons()
    {
        PageScene scene;
        NotebookLocalRig &rig = scene.rig;
        QQuickWindow *window = scene.window.get();
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QTRY_COMPARE(rig.screen.openNotebookId(), QStringLiteral("trip"));
        QVERIFY(!window->findChild<QObject *>(QStringLiteral("notebookMenu")));

        QQuickItem *more = nullptr;
        QTRY_VERIFY((more = item(window, QStringLiteral("notebookMore"))));
        // Into the window first: a second window's first press in this process was sometimes lost.
        QTest::mouseMove(window, more->mapToScene(QPointF(more->width() / 2, more->height() / 2)).toPoint());
        clickItem(window, more);
        QQuickItem *rename = nullptr;
        QTRY_VERIFY((rename = item(window, QStringLiteral("menu_rename"))));
        clickItem(window, rename);
        QQuickItem *field = nullptr;
        QTRY_VERIFY((field = item(window, QStringLiteral("renameField"))) && field->hasActiveFocus());
        typeText(window, QStringLiteral("Porto"));
        clickItem(window, item(window, QStringLiteral("renameSave")));
        QCOMPARE(rig.storedNotebook("trip").value(u"title").toString(), QStringLiteral("Porto"));

        QQuickItem *add = item(window, QStringLiteral("headerAdd"));
        QVERIFY(add);
        QTRY_VERIFY(!item(window, QStringLiteral("renameField")));
        clickItem(window, add);
        QQuickItem *textCard = nullptr;
        QTRY_VERIFY((textCard = item(window, QStringLiteral("menu_text_card"))));
        const int cards = rig.screen.cards()->count();
        clickItem(window, textCard);
        QCOMPARE(rig.screen.view(), QStringLiteral("editor"));
        QCOMPARE(rig.screen.cards()->count(), cards + 1);
    }
};

QTEST_MAIN(TestNotebookPageView)
#include "test_notebook_page_view.moc"
