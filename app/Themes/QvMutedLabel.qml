import Quorvelle

QvLabel {
    color: Theme.QvTextMuted
}
