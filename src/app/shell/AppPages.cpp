/*
 * Maps route names to the QML screens that show them. routes() builds one table on its first call
 * and returns the same vector from then on; find() scans it and hands out a pointer into it. The
 * page from unknown() is kept outside the table, so find() returns null for kUnknown as for any
 * other missing name, and the caller has to fall back to unknown() itself.
 */
#include "AppPages.h"

namespace {

// The path is relative to the features folder: "main/MainScreen.qml" becomes
// "qrc:/Orvi/features/main/MainScreen.qml".
QString screen(const char* path) {
    return QStringLiteral("qrc:/Orvi/features/") + QString::fromLatin1(path);
}

} // namespace

const std::vector<AppPage>& AppPages::routes() {
    // Built once and const, so pointers from find() stay valid while the program runs. A row that
    // stops after its title takes the defaults of AppPage, a Slide transition and no guard; "/" is
    // the only guarded row. A new row that needs the guard must spell out its transition too,
    // because the fields are filled in order.
    static const std::vector<AppPage> table{
        {kMain, screen("main/MainScreen.qml"), QStringLiteral("Orvi"), RouteTransition::Fade, true},
        {QStringLiteral("/welcome"), screen("welcome/WelcomeScreen.qml"), QStringLiteral("Welcome"),
         RouteTransition::Fade},
        {QStringLiteral("/unlock"), screen("unlock/UnlockScreen.qml"), QStringLiteral("Unlock"), RouteTransition::Fade},
        {QStringLiteral("/create_password"), screen("create_password/CreatePasswordScreen.qml"),
         QStringLiteral("Master Password")},
        {QStringLiteral("/reset"), screen("reset/ResetScreen.qml"), QStringLiteral("Reset")},
        {QStringLiteral("/item"), screen("item/ItemScreen.qml"), QStringLiteral("Item")},
        {QStringLiteral("/import"), screen("import/ImportScreen.qml"), QStringLiteral("Import Vault")},
        {QStringLiteral("/export"), screen("export/ExportScreen.qml"), QStringLiteral("Export Vault")},
        {QStringLiteral("/import_items"), screen("import_items/ImportItemsScreen.qml"), QStringLiteral("Import Items")},
        {QStringLiteral("/mnemonic"), screen("mnemonic/MnemonicScreen.qml"), QStringLiteral("Master Seed Phrase")},
        {QStringLiteral("/verify_mnemonic"), screen("confirm_mnemonic/ConfirmMnemonicScreen.qml"),
         QStringLiteral("Confirm Seed")},
        {QStringLiteral("/settings"), screen("settings/SettingsScreen.qml"), QStringLiteral("Settings")},
        {QStringLiteral("/about"), screen("about/AboutScreen.qml"), QStringLiteral("About")},
        {QStringLiteral("/json_viewer"), screen("json_viewer/JSONViewerScreen.qml"), QStringLiteral("JSON Viewer")},
        {QStringLiteral("/sync_settings"), screen("sync_settings/SyncSettingScreen.qml"),
         QStringLiteral("Vault Management")},
        {QStringLiteral("/syncing"), screen("syncing/SyncingScreen.qml"), QStringLiteral("Syncing")},
        {QStringLiteral("/storage"), screen("storage/StorageScreen.qml"), QStringLiteral("Cloud Storage")},
        {QStringLiteral("/ipfs"), screen("ipfs/IPFSScreen.qml"), QStringLiteral("IPFS Configuration")},
        {QStringLiteral("/ipfs_explorer"), screen("ipfs_explorer/IPFSExplorerScreen.qml"),
         QStringLiteral("Time Machine Explorer")},
        {QStringLiteral("/s3_explorer"), screen("s3_explorer/S3ExplorerScreen.qml"), QStringLiteral("S3 Explorer")},
        {QStringLiteral("/wallet"), screen("wallet/WalletScreen.qml"), QStringLiteral("Wallet")},
        {QStringLiteral("/otp"), screen("otp/OtpScreen.qml"), QStringLiteral("OTP Generator")},
        {QStringLiteral("/password_health"), screen("password_health/PasswordHealthScreen.qml"),
         QStringLiteral("Password Health")},
        {QStringLiteral("/breach_scanner"), screen("breach_scanner/BreachScannerScreen.qml"),
         QStringLiteral("Breach Scanner")},
        {QStringLiteral("/browser"), screen("browser/BrowserScreen.qml"), QStringLiteral("Browser Integration")},
    };
    return table;
}

const AppPage* AppPages::find(const QString& name) {
    // Names are compared whole and case-sensitively: "/item" is found, while "/Item" and "/item/"
    // are not. Were a name listed twice, the first row would win.
    for (const AppPage& page : routes()) {
        if (page.name == name) {
            return &page;
        }
    }
    return nullptr;
}

const AppPage& AppPages::unknown() {
    static const AppPage page{kUnknown, screen("unknown/UnknownScreen.qml"), QStringLiteral("Unknown Route")};
    return page;
}
