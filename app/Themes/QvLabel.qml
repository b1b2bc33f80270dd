import QtQuick
import Quorvelle

// Every text the windows show goes through here: plain text always, since
// server names, topics and chat may hold markup (and <img> would fetch).
Text {
    color: Theme.QvText
    textFormat: Text.PlainText
    font.family: Theme.FontFamily
    font.pixelSize: Theme.FontSize
}
