# The UI parts of data/uiparts.png; written by scripts/make-uiparts.
uiparts_records {
  name: "ab.clicktoexit"
  tc { llx: 228 lly: 306 lrx: 348 lry: 306 urx: 348 ury: 286 ulx: 228 uly: 286 }
  size { w: 120 h: 20 }
}
uiparts_records {
  name: "ab.enable"
  tc { llx: 90 lly: 252 lrx: 154 lry: 252 urx: 154 ury: 224 ulx: 90 uly: 224 }
  size { w: 64 h: 28 }
}
uiparts_records {
  name: "ab.enable.dn"
  tc { llx: 156 lly: 252 lrx: 220 lry: 252 urx: 220 ury: 224 ulx: 156 uly: 224 }
  size { w: 64 h: 28 }
}
uiparts_records {
  name: "ab.feedback"
  tc { llx: 222 lly: 252 lrx: 286 lry: 252 urx: 286 ury: 224 ulx: 222 uly: 224 }
  size { w: 64 h: 28 }
}
uiparts_records {
  name: "ab.feedback.dn"
  tc { llx: 288 lly: 252 lrx: 352 lry: 252 urx: 352 ury: 224 ulx: 288 uly: 224 }
  size { w: 64 h: 28 }
}
uiparts_records {
  name: "ab.share"
  tc { llx: 354 lly: 252 lrx: 418 lry: 252 urx: 418 ury: 224 ulx: 354 uly: 224 }
  size { w: 64 h: 28 }
}
uiparts_records {
  name: "ab.share.dn"
  tc { llx: 420 lly: 252 lrx: 484 lry: 252 urx: 484 ury: 224 ulx: 420 uly: 224 }
  size { w: 64 h: 28 }
}
uiparts_records {
  name: "ab.website"
  tc { llx: 2 lly: 284 lrx: 66 lry: 284 urx: 66 ury: 256 ulx: 2 uly: 256 }
  size { w: 64 h: 28 }
}
uiparts_records {
  name: "ab.website.dn"
  tc { llx: 68 lly: 284 lrx: 132 lry: 284 urx: 132 ury: 256 ulx: 68 uly: 256 }
  size { w: 64 h: 28 }
}
uiparts_records {
  name: "button.down"
  tc { llx: 252 lly: 280 lrx: 284 lry: 280 urx: 284 ury: 256 ulx: 252 uly: 256 }
  size { w: 32 h: 24 }
}
uiparts_records {
  name: "button.up"
  tc { llx: 286 lly: 280 lrx: 318 lry: 280 urx: 318 ury: 256 ulx: 286 uly: 256 }
  size { w: 32 h: 24 }
}
uiparts_records {
  name: "cell.glow"
  tc { llx: 84 lly: 66 lrx: 148 lry: 66 urx: 148 ury: 2 ulx: 84 uly: 2 }
  size { w: 64 h: 64 }
}
uiparts_records {
  name: "cell.shadow"
  tc { llx: 150 lly: 66 lrx: 214 lry: 66 urx: 214 ury: 2 ulx: 150 uly: 2 }
  size { w: 64 h: 64 }
}
uiparts_records {
  name: "checkbox"
  tc { llx: 304 lly: 326 lrx: 320 lry: 326 urx: 320 ury: 310 ulx: 304 uly: 310 }
  size { w: 16 h: 16 }
}
uiparts_records {
  name: "checkbox.checked"
  tc { llx: 322 lly: 326 lrx: 338 lry: 326 urx: 338 ury: 310 ulx: 322 uly: 310 }
  size { w: 16 h: 16 }
}
uiparts_records {
  name: "field.innershadow"
  tc { llx: 320 lly: 280 lrx: 344 lry: 280 urx: 344 ury: 256 ulx: 320 uly: 256 }
  size { w: 24 h: 24 }
}
uiparts_records {
  name: "focus.border"
  tc { llx: 40 lly: 222 lrx: 72 lry: 222 urx: 72 ury: 190 ulx: 40 uly: 190 }
  size { w: 32 h: 32 }
}
uiparts_records {
  name: "icon.close"
  tc { llx: 74 lly: 222 lrx: 106 lry: 222 urx: 106 ury: 190 ulx: 74 uly: 190 }
  size { w: 32 h: 32 }
}
uiparts_records {
  name: "icon.close.dn"
  tc { llx: 108 lly: 222 lrx: 140 lry: 222 urx: 140 ury: 190 ulx: 108 uly: 190 }
  size { w: 32 h: 32 }
}
uiparts_records {
  name: "icon.discover"
  tc { llx: 142 lly: 222 lrx: 174 lry: 222 urx: 174 ury: 190 ulx: 142 uly: 190 }
  size { w: 32 h: 32 }
}
uiparts_records {
  name: "icon.loading"
  tc { llx: 176 lly: 222 lrx: 208 lry: 222 urx: 208 ury: 190 ulx: 176 uly: 190 }
  size { w: 32 h: 32 }
}
uiparts_records {
  name: "icon.loggedin"
  tc { llx: 210 lly: 222 lrx: 242 lry: 222 urx: 242 ury: 190 ulx: 210 uly: 190 }
  size { w: 32 h: 32 }
}
uiparts_records {
  name: "icon.notfound"
  tc { llx: 244 lly: 222 lrx: 276 lry: 222 urx: 276 ury: 190 ulx: 244 uly: 190 }
  size { w: 32 h: 32 }
}
uiparts_records {
  name: "icon.search"
  tc { llx: 278 lly: 222 lrx: 310 lry: 222 urx: 310 ury: 190 ulx: 278 uly: 190 }
  size { w: 32 h: 32 }
}
uiparts_records {
  name: "icon.sentmail"
  tc { llx: 312 lly: 222 lrx: 344 lry: 222 urx: 344 ury: 190 ulx: 312 uly: 190 }
  size { w: 32 h: 32 }
}
uiparts_records {
  name: "icon.servererr"
  tc { llx: 346 lly: 222 lrx: 378 lry: 222 urx: 378 ury: 190 ulx: 346 uly: 190 }
  size { w: 32 h: 32 }
}
uiparts_records {
  name: "listview.sel.bg"
  tc { llx: 202 lly: 330 lrx: 218 lry: 330 urx: 218 ury: 310 ulx: 202 uly: 310 }
  size { w: 16 h: 20 }
}
uiparts_records {
  name: "ln.bg"
  tc { llx: 416 lly: 45 lrx: 448 lry: 45 urx: 448 ury: 2 ulx: 416 uly: 2 }
  size { w: 32 h: 43 }
}
uiparts_records {
  name: "ln.detail.bg"
  tc { llx: 450 lly: 45 lrx: 482 lry: 45 urx: 482 ury: 2 ulx: 450 uly: 2 }
  size { w: 32 h: 43 }
}
uiparts_records {
  name: "ln.detail.fs"
  tc { llx: 298 lly: 116 lrx: 334 lry: 116 urx: 334 ury: 84 ulx: 298 uly: 84 }
  size { w: 36 h: 32 }
}
uiparts_records {
  name: "ln.detail.fs.dn"
  tc { llx: 336 lly: 116 lrx: 372 lry: 116 urx: 372 ury: 84 ulx: 336 uly: 84 }
  size { w: 36 h: 32 }
}
uiparts_records {
  name: "ln.detail.tab"
  tc { llx: 374 lly: 116 lrx: 410 lry: 116 urx: 410 ury: 84 ulx: 374 uly: 84 }
  size { w: 36 h: 32 }
}
uiparts_records {
  name: "ln.detail.tab.dn"
  tc { llx: 412 lly: 116 lrx: 448 lry: 116 urx: 448 ury: 84 ulx: 412 uly: 84 }
  size { w: 36 h: 32 }
}
uiparts_records {
  name: "ln.help"
  tc { llx: 450 lly: 116 lrx: 486 lry: 116 urx: 486 ury: 84 ulx: 450 uly: 84 }
  size { w: 36 h: 32 }
}
uiparts_records {
  name: "ln.help.dn"
  tc { llx: 2 lly: 154 lrx: 38 lry: 154 urx: 38 ury: 122 ulx: 2 uly: 122 }
  size { w: 36 h: 32 }
}
uiparts_records {
  name: "ln.login"
  tc { llx: 40 lly: 154 lrx: 76 lry: 154 urx: 76 ury: 122 ulx: 40 uly: 122 }
  size { w: 36 h: 32 }
}
uiparts_records {
  name: "ln.login.dn"
  tc { llx: 78 lly: 154 lrx: 114 lry: 154 urx: 114 ury: 122 ulx: 78 uly: 122 }
  size { w: 36 h: 32 }
}
uiparts_records {
  name: "ln.logo"
  tc { llx: 166 lly: 116 lrx: 230 lry: 116 urx: 230 ury: 84 ulx: 166 uly: 84 }
  size { w: 64 h: 32 }
}
uiparts_records {
  name: "ln.logo.dn"
  tc { llx: 232 lly: 116 lrx: 296 lry: 116 urx: 296 ury: 84 ulx: 232 uly: 84 }
  size { w: 64 h: 32 }
}
uiparts_records {
  name: "ln.logout"
  tc { llx: 116 lly: 154 lrx: 152 lry: 154 urx: 152 ury: 122 ulx: 116 uly: 122 }
  size { w: 36 h: 32 }
}
uiparts_records {
  name: "ln.logout.dn"
  tc { llx: 154 lly: 154 lrx: 190 lry: 154 urx: 190 ury: 122 ulx: 154 uly: 122 }
  size { w: 36 h: 32 }
}
uiparts_records {
  name: "ln.mode.wall"
  tc { llx: 192 lly: 154 lrx: 228 lry: 154 urx: 228 ury: 122 ulx: 192 uly: 122 }
  size { w: 36 h: 32 }
}
uiparts_records {
  name: "ln.mode.wall.dn"
  tc { llx: 230 lly: 154 lrx: 266 lry: 154 urx: 266 ury: 122 ulx: 230 uly: 122 }
  size { w: 36 h: 32 }
}
uiparts_records {
  name: "ln.next"
  tc { llx: 268 lly: 154 lrx: 304 lry: 154 urx: 304 ury: 122 ulx: 268 uly: 122 }
  size { w: 36 h: 32 }
}
uiparts_records {
  name: "ln.next.dn"
  tc { llx: 306 lly: 154 lrx: 342 lry: 154 urx: 342 ury: 122 ulx: 306 uly: 122 }
  size { w: 36 h: 32 }
}
uiparts_records {
  name: "ln.pageskip"
  tc { llx: 344 lly: 154 lrx: 380 lry: 154 urx: 380 ury: 122 ulx: 344 uly: 122 }
  size { w: 36 h: 32 }
}
uiparts_records {
  name: "ln.pageskip.dn"
  tc { llx: 382 lly: 154 lrx: 418 lry: 154 urx: 418 ury: 122 ulx: 382 uly: 122 }
  size { w: 36 h: 32 }
}
uiparts_records {
  name: "ln.pause"
  tc { llx: 420 lly: 154 lrx: 456 lry: 154 urx: 456 ury: 122 ulx: 420 uly: 122 }
  size { w: 36 h: 32 }
}
uiparts_records {
  name: "ln.pause.dn"
  tc { llx: 458 lly: 154 lrx: 494 lry: 154 urx: 494 ury: 122 ulx: 458 uly: 122 }
  size { w: 36 h: 32 }
}
uiparts_records {
  name: "ln.play"
  tc { llx: 2 lly: 188 lrx: 38 lry: 188 urx: 38 ury: 156 ulx: 2 uly: 156 }
  size { w: 36 h: 32 }
}
uiparts_records {
  name: "ln.play.dn"
  tc { llx: 40 lly: 188 lrx: 76 lry: 188 urx: 76 ury: 156 ulx: 40 uly: 156 }
  size { w: 36 h: 32 }
}
uiparts_records {
  name: "ln.prefs"
  tc { llx: 78 lly: 188 lrx: 114 lry: 188 urx: 114 ury: 156 ulx: 78 uly: 156 }
  size { w: 36 h: 32 }
}
uiparts_records {
  name: "ln.prefs.dn"
  tc { llx: 116 lly: 188 lrx: 152 lry: 188 urx: 152 ury: 156 ulx: 116 uly: 156 }
  size { w: 36 h: 32 }
}
uiparts_records {
  name: "ln.prev"
  tc { llx: 154 lly: 188 lrx: 190 lry: 188 urx: 190 ury: 156 ulx: 154 uly: 156 }
  size { w: 36 h: 32 }
}
uiparts_records {
  name: "ln.prev.dn"
  tc { llx: 192 lly: 188 lrx: 228 lry: 188 urx: 228 ury: 156 ulx: 192 uly: 156 }
  size { w: 36 h: 32 }
}
uiparts_records {
  name: "ln.scroll.left"
  tc { llx: 230 lly: 188 lrx: 266 lry: 188 urx: 266 ury: 156 ulx: 230 uly: 156 }
  size { w: 36 h: 32 }
}
uiparts_records {
  name: "ln.scroll.left.dn"
  tc { llx: 268 lly: 188 lrx: 304 lry: 188 urx: 304 ury: 156 ulx: 268 uly: 156 }
  size { w: 36 h: 32 }
}
uiparts_records {
  name: "ln.scroll.nub"
  tc { llx: 2 lly: 346 lrx: 26 lry: 346 urx: 26 ury: 332 ulx: 2 uly: 332 }
  size { w: 24 h: 14 }
}
uiparts_records {
  name: "ln.sep"
  tc { llx: 86 lly: 254 lrx: 88 lry: 254 urx: 88 ury: 224 ulx: 86 uly: 224 }
  size { w: 2 h: 30 }
}
uiparts_records {
  name: "ln.shadow"
  tc { llx: 152 lly: 340 lrx: 184 lry: 340 urx: 184 ury: 332 ulx: 152 uly: 332 }
  size { w: 32 h: 8 }
}
uiparts_records {
  name: "ln.slideshow"
  tc { llx: 306 lly: 188 lrx: 342 lry: 188 urx: 342 ury: 156 ulx: 306 uly: 156 }
  size { w: 36 h: 32 }
}
uiparts_records {
  name: "ln.slideshow.dn"
  tc { llx: 344 lly: 188 lrx: 380 lry: 188 urx: 380 ury: 156 ulx: 344 uly: 156 }
  size { w: 36 h: 32 }
}
uiparts_records {
  name: "ln.wall.fs"
  tc { llx: 382 lly: 188 lrx: 418 lry: 188 urx: 418 ury: 156 ulx: 382 uly: 156 }
  size { w: 36 h: 32 }
}
uiparts_records {
  name: "ln.wall.fs.dn"
  tc { llx: 420 lly: 188 lrx: 456 lry: 188 urx: 456 ury: 156 ulx: 420 uly: 156 }
  size { w: 36 h: 32 }
}
uiparts_records {
  name: "ln.wall.tab"
  tc { llx: 458 lly: 188 lrx: 494 lry: 188 urx: 494 ury: 156 ulx: 458 uly: 156 }
  size { w: 36 h: 32 }
}
uiparts_records {
  name: "ln.wall.tab.dn"
  tc { llx: 2 lly: 222 lrx: 38 lry: 222 urx: 38 ury: 190 ulx: 2 uly: 190 }
  size { w: 36 h: 32 }
}
uiparts_records {
  name: "login.orvellalogo"
  tc { llx: 2 lly: 120 lrx: 130 lry: 120 urx: 130 ury: 84 ulx: 2 uly: 84 }
  size { w: 128 h: 36 }
}
uiparts_records {
  name: "login.textfield.bg"
  tc { llx: 424 lly: 280 lrx: 440 lry: 280 urx: 440 ury: 256 ulx: 424 uly: 256 }
  size { w: 16 h: 24 }
}
uiparts_records {
  name: "mail.thread.preview.border"
  tc { llx: 380 lly: 222 lrx: 412 lry: 222 urx: 412 ury: 190 ulx: 380 uly: 190 }
  size { w: 32 h: 32 }
}
uiparts_records {
  name: "media.remove.x"
  tc { llx: 340 lly: 326 lrx: 356 lry: 326 urx: 356 ury: 310 ulx: 340 uly: 310 }
  size { w: 16 h: 16 }
}
uiparts_records {
  name: "msg.recipient.bg"
  tc { llx: 106 lly: 330 lrx: 130 lry: 330 urx: 130 ury: 310 ulx: 106 uly: 310 }
  size { w: 24 h: 20 }
}
uiparts_records {
  name: "msg.recipient.bg.hover"
  tc { llx: 132 lly: 330 lrx: 156 lry: 330 urx: 156 ury: 310 ulx: 132 uly: 310 }
  size { w: 24 h: 20 }
}
uiparts_records {
  name: "msg.recipient.x"
  tc { llx: 62 lly: 344 lrx: 74 lry: 344 urx: 74 ury: 332 ulx: 62 uly: 332 }
  size { w: 12 h: 12 }
}
uiparts_records {
  name: "panel.bg.popup"
  tc { llx: 216 lly: 50 lrx: 264 lry: 50 urx: 264 ury: 2 ulx: 216 uly: 2 }
  size { w: 48 h: 48 }
}
uiparts_records {
  name: "panel.bg.window"
  tc { llx: 266 lly: 50 lrx: 314 lry: 50 urx: 314 ury: 2 ulx: 266 uly: 2 }
  size { w: 48 h: 48 }
}
uiparts_records {
  name: "panel.divider"
  tc { llx: 222 lly: 334 lrx: 254 lry: 334 urx: 254 ury: 332 ulx: 222 uly: 332 }
  size { w: 32 h: 2 }
}
uiparts_records {
  name: "panel.resize"
  tc { llx: 358 lly: 326 lrx: 374 lry: 326 urx: 374 ury: 310 ulx: 358 uly: 310 }
  size { w: 16 h: 16 }
}
uiparts_records {
  name: "panel.scroll.bar"
  tc { llx: 474 lly: 280 lrx: 484 lry: 280 urx: 484 ury: 256 ulx: 474 uly: 256 }
  size { w: 10 h: 24 }
}
uiparts_records {
  name: "panel.scroll.up"
  tc { llx: 376 lly: 326 lrx: 392 lry: 326 urx: 392 ury: 310 ulx: 376 uly: 310 }
  size { w: 16 h: 16 }
}
uiparts_records {
  name: "panel.scroll.up.dn"
  tc { llx: 394 lly: 326 lrx: 410 lry: 326 urx: 410 ury: 310 ulx: 394 uly: 310 }
  size { w: 16 h: 16 }
}
uiparts_records {
  name: "pb.mini.l"
  tc { llx: 186 lly: 338 lrx: 190 lry: 338 urx: 190 ury: 332 ulx: 186 uly: 332 }
  size { w: 4 h: 6 }
}
uiparts_records {
  name: "pb.mini.l.on"
  tc { llx: 192 lly: 338 lrx: 196 lry: 338 urx: 196 ury: 332 ulx: 192 uly: 332 }
  size { w: 4 h: 6 }
}
uiparts_records {
  name: "pb.mini.m"
  tc { llx: 198 lly: 338 lrx: 202 lry: 338 urx: 202 ury: 332 ulx: 198 uly: 332 }
  size { w: 4 h: 6 }
}
uiparts_records {
  name: "pb.mini.m.on"
  tc { llx: 204 lly: 338 lrx: 208 lry: 338 urx: 208 ury: 332 ulx: 204 uly: 332 }
  size { w: 4 h: 6 }
}
uiparts_records {
  name: "pb.mini.r"
  tc { llx: 210 lly: 338 lrx: 214 lry: 338 urx: 214 ury: 332 ulx: 210 uly: 332 }
  size { w: 4 h: 6 }
}
uiparts_records {
  name: "pb.mini.r.on"
  tc { llx: 216 lly: 338 lrx: 220 lry: 338 urx: 220 ury: 332 ulx: 216 uly: 332 }
  size { w: 4 h: 6 }
}
uiparts_records {
  name: "progress.glow"
  tc { llx: 28 lly: 344 lrx: 60 lry: 344 urx: 60 ury: 332 ulx: 28 uly: 332 }
  size { w: 32 h: 12 }
}
uiparts_records {
  name: "progress.left"
  tc { llx: 132 lly: 344 lrx: 140 lry: 344 urx: 140 ury: 332 ulx: 132 uly: 332 }
  size { w: 8 h: 12 }
}
uiparts_records {
  name: "progress.mid"
  tc { llx: 142 lly: 344 lrx: 150 lry: 344 urx: 150 ury: 332 ulx: 142 uly: 332 }
  size { w: 8 h: 12 }
}
uiparts_records {
  name: "sa.arrow"
  tc { llx: 346 lly: 280 lrx: 370 lry: 280 urx: 370 ury: 256 ulx: 346 uly: 256 }
  size { w: 24 h: 24 }
}
uiparts_records {
  name: "sa.arrow.16"
  tc { llx: 412 lly: 326 lrx: 428 lry: 326 urx: 428 ury: 310 ulx: 412 uly: 310 }
  size { w: 16 h: 16 }
}
uiparts_records {
  name: "sa.bg"
  tc { llx: 414 lly: 222 lrx: 446 lry: 222 urx: 446 ury: 190 ulx: 414 uly: 190 }
  size { w: 32 h: 32 }
}
uiparts_records {
  name: "sa.orvella"
  tc { llx: 238 lly: 326 lrx: 302 lry: 326 urx: 302 ury: 310 ulx: 238 uly: 310 }
  size { w: 64 h: 16 }
}
uiparts_records {
  name: "search.bg"
  tc { llx: 442 lly: 280 lrx: 458 lry: 280 urx: 458 ury: 256 ulx: 442 uly: 256 }
  size { w: 16 h: 24 }
}
uiparts_records {
  name: "search.lcap"
  tc { llx: 372 lly: 280 lrx: 396 lry: 280 urx: 396 ury: 256 ulx: 372 uly: 256 }
  size { w: 24 h: 24 }
}
uiparts_records {
  name: "search.lcap.dn"
  tc { llx: 398 lly: 280 lrx: 422 lry: 280 urx: 422 ury: 256 ulx: 398 uly: 256 }
  size { w: 24 h: 24 }
}
uiparts_records {
  name: "search.menu.bg"
  tc { llx: 316 lly: 50 lrx: 364 lry: 50 urx: 364 ury: 2 ulx: 316 uly: 2 }
  size { w: 48 h: 48 }
}
uiparts_records {
  name: "search.rcap"
  tc { llx: 460 lly: 280 lrx: 472 lry: 280 urx: 472 ury: 256 ulx: 460 uly: 256 }
  size { w: 12 h: 24 }
}
uiparts_records {
  name: "sidebar.arrow.down"
  tc { llx: 76 lly: 344 lrx: 88 lry: 344 urx: 88 ury: 332 ulx: 76 uly: 332 }
  size { w: 12 h: 12 }
}
uiparts_records {
  name: "sidebar.arrow.r"
  tc { llx: 90 lly: 344 lrx: 102 lry: 344 urx: 102 ury: 332 ulx: 90 uly: 332 }
  size { w: 12 h: 12 }
}
uiparts_records {
  name: "sidebar.arrow.up"
  tc { llx: 104 lly: 344 lrx: 116 lry: 344 urx: 116 ury: 332 ulx: 104 uly: 332 }
  size { w: 12 h: 12 }
}
uiparts_records {
  name: "sidebar.arrow.up.dn"
  tc { llx: 118 lly: 344 lrx: 130 lry: 344 urx: 130 ury: 332 ulx: 118 uly: 332 }
  size { w: 12 h: 12 }
}
uiparts_records {
  name: "sidebar.bg"
  tc { llx: 2 lly: 82 lrx: 82 lry: 82 urx: 82 ury: 2 ulx: 2 uly: 2 }
  size { w: 80 h: 80 }
}
uiparts_records {
  name: "sidebar.capsule.bg"
  tc { llx: 2 lly: 308 lrx: 34 lry: 308 urx: 34 ury: 286 ulx: 2 uly: 286 }
  size { w: 32 h: 22 }
}
uiparts_records {
  name: "sidebar.discover"
  tc { llx: 350 lly: 306 lrx: 426 lry: 306 urx: 426 ury: 286 ulx: 350 uly: 286 }
  size { w: 76 h: 20 }
}
uiparts_records {
  name: "sidebar.item.drive.vista"
  tc { llx: 158 lly: 330 lrx: 178 lry: 330 urx: 178 ury: 310 ulx: 158 uly: 310 }
  size { w: 20 h: 20 }
}
uiparts_records {
  name: "sidebar.item.folder"
  tc { llx: 180 lly: 330 lrx: 200 lry: 330 urx: 200 ury: 310 ulx: 180 uly: 310 }
  size { w: 20 h: 20 }
}
uiparts_records {
  name: "sidebar.local"
  tc { llx: 58 lly: 330 lrx: 104 lry: 330 urx: 104 ury: 310 ulx: 58 uly: 310 }
  size { w: 46 h: 20 }
}
uiparts_records {
  name: "sidebar.places"
  tc { llx: 2 lly: 330 lrx: 56 lry: 330 urx: 56 ury: 310 ulx: 2 uly: 310 }
  size { w: 54 h: 20 }
}
uiparts_records {
  name: "sidebar.sel.bottom"
  tc { llx: 448 lly: 220 lrx: 488 lry: 220 urx: 488 ury: 190 ulx: 448 uly: 190 }
  size { w: 40 h: 30 }
}
uiparts_records {
  name: "sidebar.sel.mid"
  tc { llx: 2 lly: 254 lrx: 42 lry: 254 urx: 42 ury: 224 ulx: 2 uly: 224 }
  size { w: 40 h: 30 }
}
uiparts_records {
  name: "sidebar.sel.top"
  tc { llx: 44 lly: 254 lrx: 84 lry: 254 urx: 84 ury: 224 ulx: 44 uly: 224 }
  size { w: 40 h: 30 }
}
uiparts_records {
  name: "sidebar.shopping"
  tc { llx: 428 lly: 306 lrx: 504 lry: 306 urx: 504 ury: 286 ulx: 428 uly: 286 }
  size { w: 76 h: 20 }
}
uiparts_records {
  name: "sidebar.subheader.desktop.vista"
  tc { llx: 36 lly: 308 lrx: 58 lry: 308 urx: 58 ury: 286 ulx: 36 uly: 286 }
  size { w: 22 h: 22 }
}
uiparts_records {
  name: "sidebar.subheader.desktop.vista.dn"
  tc { llx: 60 lly: 308 lrx: 82 lry: 308 urx: 82 ury: 286 ulx: 60 uly: 286 }
  size { w: 22 h: 22 }
}
uiparts_records {
  name: "sidebar.subheader.home.vista"
  tc { llx: 84 lly: 308 lrx: 106 lry: 308 urx: 106 ury: 286 ulx: 84 uly: 286 }
  size { w: 22 h: 22 }
}
uiparts_records {
  name: "sidebar.subheader.home.vista.dn"
  tc { llx: 108 lly: 308 lrx: 130 lry: 308 urx: 130 ury: 286 ulx: 108 uly: 286 }
  size { w: 22 h: 22 }
}
uiparts_records {
  name: "sidebar.subheader.mycomp.vista"
  tc { llx: 132 lly: 308 lrx: 154 lry: 308 urx: 154 ury: 286 ulx: 132 uly: 286 }
  size { w: 22 h: 22 }
}
uiparts_records {
  name: "sidebar.subheader.mycomp.vista.dn"
  tc { llx: 156 lly: 308 lrx: 178 lry: 308 urx: 178 ury: 286 ulx: 156 uly: 286 }
  size { w: 22 h: 22 }
}
uiparts_records {
  name: "sidebar.subheader.mypics.vista"
  tc { llx: 180 lly: 308 lrx: 202 lry: 308 urx: 202 ury: 286 ulx: 180 uly: 286 }
  size { w: 22 h: 22 }
}
uiparts_records {
  name: "sidebar.subheader.mypics.vista.dn"
  tc { llx: 204 lly: 308 lrx: 226 lry: 308 urx: 226 ury: 286 ulx: 204 uly: 286 }
  size { w: 22 h: 22 }
}
uiparts_records {
  name: "sidebar.submenu.sel"
  tc { llx: 220 lly: 330 lrx: 236 lry: 330 urx: 236 ury: 310 ulx: 220 uly: 310 }
  size { w: 16 h: 20 }
}
uiparts_records {
  name: "status.panel.bg"
  tc { llx: 366 lly: 50 lrx: 414 lry: 50 urx: 414 ury: 2 ulx: 366 uly: 2 }
  size { w: 48 h: 48 }
}
uiparts_records {
  name: "tt.back"
  tc { llx: 210 lly: 280 lrx: 250 lry: 280 urx: 250 ury: 256 ulx: 210 uly: 256 }
  size { w: 40 h: 24 }
}
uiparts_records {
  name: "un.back"
  tc { llx: 134 lly: 284 lrx: 170 lry: 284 urx: 170 ury: 256 ulx: 134 uly: 256 }
  size { w: 36 h: 28 }
}
uiparts_records {
  name: "un.back.dn"
  tc { llx: 172 lly: 284 lrx: 208 lry: 284 urx: 208 ury: 256 ulx: 172 uly: 256 }
  size { w: 36 h: 28 }
}
uiparts_records {
  name: "un.bg"
  tc { llx: 132 lly: 120 lrx: 164 lry: 120 urx: 164 ury: 84 ulx: 132 uly: 84 }
  size { w: 32 h: 36 }
}
uiparts_records {
  name: "un.search.live"
  tc { llx: 430 lly: 326 lrx: 446 lry: 326 urx: 446 ury: 310 ulx: 430 uly: 310 }
  size { w: 16 h: 16 }
}
uiparts_records {
  name: "un.search.sel"
  tc { llx: 448 lly: 326 lrx: 464 lry: 326 urx: 464 ury: 310 ulx: 448 uly: 310 }
  size { w: 16 h: 16 }
}
uiparts_records {
  name: "un.search.shopping"
  tc { llx: 466 lly: 326 lrx: 482 lry: 326 urx: 482 ury: 310 ulx: 466 uly: 310 }
  size { w: 16 h: 16 }
}
uiparts_records {
  name: "un.search.smugmug"
  tc { llx: 484 lly: 326 lrx: 500 lry: 326 urx: 500 ury: 310 ulx: 484 uly: 310 }
  size { w: 16 h: 16 }
}
