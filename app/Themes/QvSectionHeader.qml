import QtQuick
import Quorvelle

QvLabel {
    color: Theme.QvTextMuted
    font.weight: Font.DemiBold
    topPadding: 8
    bottomPadding: 3
}
