pragma Singleton
import QtQuick
import Velstrom.Ui

// Every visible text by key: Strings.tr("restart_agent"), Strings.tr("copied_code", { code: c }).
// Reading AppLanguage.language here makes each binding that calls tr() re-run
// when the language changes.
QtObject {
    readonly property string language: AppLanguage.language

    // Letter spacing for captions: none in Arabic, whose letters join.
    function spacing(value: real): real {
        return language === "ar" ? 0 : value
    }

    function tr(key: string, params): string {
        return AppLanguage.language.length >= 0 ? AppLanguage.translate(key, params ?? {}) : key
    }
}
