#include "AppStartup.h"
#include "shell/AppPages.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

Q_IMPORT_QML_PLUGIN(OrviPlugin)

// The route table: every route leads to a screen of its own that compiles.
class TestAppPages : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void everyRouteHasItsScreen();

private:
    QTemporaryDir m_dir;
};

void TestAppPages::initTestCase() {
    QQuickStyle::setStyle(QStringLiteral("Material"));
    qputenv("ORVI_DATA_DIR", m_dir.path().toUtf8());
    QVERIFY(AppStartup::initServices().ok());
}

void TestAppPages::cleanupTestCase() {
    AppStartup::shutdown();
}

void TestAppPages::everyRouteHasItsScreen() {
    QQmlEngine engine;
    // The module's qmldir lives at qrc:/Orvi/, which Qt 6.4 does not search by default.
    engine.addImportPath(QStringLiteral("qrc:/"));
    QStringList names;
    for (const AppPage& page : AppPages::routes()) {
        QVERIFY2(!names.contains(page.name), qPrintable(page.name + QStringLiteral(" is in the table twice")));
        names << page.name;
        QQmlComponent component(&engine, QUrl(page.screenUrl));
        QVERIFY2(component.status() == QQmlComponent::Ready,
                 qPrintable(page.name + QStringLiteral(": ") + component.errorString()));
    }
}

QTEST_MAIN(TestAppPages)
#include "tst_app_pages.moc"
