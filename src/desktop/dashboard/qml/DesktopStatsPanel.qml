import QtQuick
import Velstrom.Ui
import Velstrom.Dashboard

// Live CPU and GPU gauges and the memory bar.
DashCard {
    id: panel
    property var stats: ({})
    readonly property bool live: stats.online === true
    readonly property bool compact: height < 150
    title: Strings.tr("dh_system_stats")
    trailing: Component {
        Row {
            spacing: 6
            Rectangle { anchors.verticalCenter: parent.verticalCenter; width: 7; height: 7; radius: 3.5; color: panel.live ? "#3DBA6E" : "#E05252" }
            Text { text: panel.live ? Strings.tr("dh_live") : "Agent offline"; color: Theme.textMuted; font.family: Theme.fontFamily; font.pixelSize: Theme.fontSizeCaption }
        }
    }
    Row {
        id: gauges
        width: parent.width
        height: parent.height - memory.height - 6
        spacing: 8
        SystemStatGaugeRing {
            width: (parent.width - 8) / 2; height: parent.height
            label: "CPU"; percent: panel.stats.cpuPercent || 0
            temperature: DashboardFormat.cpuTemp(panel.stats)
            ringColor: DashboardFormat.gaugeColor(percent)
        }
        SystemStatGaugeRing {
            width: (parent.width - 8) / 2; height: parent.height
            label: "GPU"; percent: panel.stats.gpuPercent || 0
            temperature: DashboardFormat.temp(panel.stats.gpu_temp)
            ringColor: DashboardFormat.gaugeColor(percent)
        }
    }
    Column {
        id: memory
        anchors.bottom: parent.bottom
        width: parent.width
        spacing: 3
        Row {
            width: parent.width
            Text { width: parent.width / 2; text: Strings.tr("memory"); color: Theme.textMuted; font.family: Theme.fontFamily; font.pixelSize: Theme.fontSizeCaption }
            Text { width: parent.width / 2; horizontalAlignment: Text.AlignRight; text: panel.stats.memoryText || ""; color: Theme.text; font.family: Theme.fontFamily; font.pixelSize: Theme.fontSizeCaption }
        }
        Rectangle {
            width: parent.width; height: 5; radius: 2.5; color: Theme.surfaceRaised
            Rectangle { width: parent.width * Math.max(0, Math.min(1, (panel.stats.ramPercent || 0) / 100)); height: parent.height; radius: 2.5; color: Theme.accent }
        }
    }
}
