# The UI parts of data/uiparts.png; written by scripts/make-uiparts.
uiparts_records {
  name: "ab.clicktoexit"
  tc { llx: 64 lly: 288 lrx: 184 lry: 288 urx: 184 ury: 268 ulx: 64 uly: 268 }
  size { w: 120 h: 20 }
}
uiparts_records {
  name: "ab.enable"
  tc { llx: 2 lly: 236 lrx: 66 lry: 236 urx: 66 ury: 208 ulx: 2 uly: 208 }
  size { w: 64 h: 28 }
}
uiparts_records {
  name: "ab.enable.dn"
  tc { llx: 68 lly: 236 lrx: 132 lry: 236 urx: 132 ury: 208 ulx: 68 uly: 208 }
  size { w: 64 h: 28 }
}
uiparts_records {
  name: "ab.feedback"
  tc { llx: 134 lly: 236 lrx: 198 lry: 236 urx: 198 ury: 208 ulx: 134 uly: 208 }
  size { w: 64 h: 28 }
}
uiparts_records {
  name: "ab.feedback.dn"
  tc { llx: 200 lly: 236 lrx: 264 lry: 236 urx: 264 ury: 208 ulx: 200 uly: 208 }
  size { w: 64 h: 28 }
}
uiparts_records {
  name: "ab.share"
  tc { llx: 266 lly: 236 lrx: 330 lry: 236 urx: 330 ury: 208 ulx: 266 uly: 208 }
  size { w: 64 h: 28 }
}
uiparts_records {
  name: "ab.share.dn"
  tc { llx: 332 lly: 236 lrx: 396 lry: 236 urx: 396 ury: 208 ulx: 332 uly: 208 }
  size { w: 64 h: 28 }
}
uiparts_records {
  name: "ab.website"
  tc { llx: 398 lly: 236 lrx: 462 lry: 236 urx: 462 ury: 208 ulx: 398 uly: 208 }
  size { w: 64 h: 28 }
}
uiparts_records {
  name: "ab.website.dn"
  tc { llx: 2 lly: 266 lrx: 66 lry: 266 urx: 66 ury: 238 ulx: 2 uly: 238 }
  size { w: 64 h: 28 }
}
uiparts_records {
  name: "button.down"
  tc { llx: 186 lly: 262 lrx: 218 lry: 262 urx: 218 ury: 238 ulx: 186 uly: 238 }
  size { w: 32 h: 24 }
}
uiparts_records {
  name: "button.up"
  tc { llx: 220 lly: 262 lrx: 252 lry: 262 urx: 252 ury: 238 ulx: 220 uly: 238 }
  size { w: 32 h: 24 }
}
uiparts_records {
  name: "cell.glow"
  tc { llx: 2 lly: 66 lrx: 66 lry: 66 urx: 66 ury: 2 ulx: 2 uly: 2 }
  size { w: 64 h: 64 }
}
uiparts_records {
  name: "cell.shadow"
  tc { llx: 68 lly: 66 lrx: 132 lry: 66 urx: 132 ury: 2 ulx: 68 uly: 2 }
  size { w: 64 h: 64 }
}
uiparts_records {
  name: "checkbox"
  tc { llx: 362 lly: 284 lrx: 378 lry: 284 urx: 378 ury: 268 ulx: 362 uly: 268 }
  size { w: 16 h: 16 }
}
uiparts_records {
  name: "checkbox.checked"
  tc { llx: 380 lly: 284 lrx: 396 lry: 284 urx: 396 ury: 268 ulx: 380 uly: 268 }
  size { w: 16 h: 16 }
}
uiparts_records {
  name: "field.innershadow"
  tc { llx: 288 lly: 262 lrx: 312 lry: 262 urx: 312 ury: 238 ulx: 288 uly: 238 }
  size { w: 24 h: 24 }
}
uiparts_records {
  name: "focus.border"
  tc { llx: 40 lly: 206 lrx: 72 lry: 206 urx: 72 ury: 174 ulx: 40 uly: 174 }
  size { w: 32 h: 32 }
}
uiparts_records {
  name: "icon.close"
  tc { llx: 74 lly: 206 lrx: 106 lry: 206 urx: 106 ury: 174 ulx: 74 uly: 174 }
  size { w: 32 h: 32 }
}
uiparts_records {
  name: "icon.close.dn"
  tc { llx: 108 lly: 206 lrx: 140 lry: 206 urx: 140 ury: 174 ulx: 108 uly: 174 }
  size { w: 32 h: 32 }
}
uiparts_records {
  name: "icon.discover"
  tc { llx: 142 lly: 206 lrx: 174 lry: 206 urx: 174 ury: 174 ulx: 142 uly: 174 }
  size { w: 32 h: 32 }
}
uiparts_records {
  name: "icon.loading"
  tc { llx: 176 lly: 206 lrx: 208 lry: 206 urx: 208 ury: 174 ulx: 176 uly: 174 }
  size { w: 32 h: 32 }
}
uiparts_records {
  name: "icon.loggedin"
  tc { llx: 210 lly: 206 lrx: 242 lry: 206 urx: 242 ury: 174 ulx: 210 uly: 174 }
  size { w: 32 h: 32 }
}
uiparts_records {
  name: "icon.notfound"
  tc { llx: 244 lly: 206 lrx: 276 lry: 206 urx: 276 ury: 174 ulx: 244 uly: 174 }
  size { w: 32 h: 32 }
}
uiparts_records {
  name: "icon.search"
  tc { llx: 278 lly: 206 lrx: 310 lry: 206 urx: 310 ury: 174 ulx: 278 uly: 174 }
  size { w: 32 h: 32 }
}
uiparts_records {
  name: "icon.sentmail"
  tc { llx: 312 lly: 206 lrx: 344 lry: 206 urx: 344 ury: 174 ulx: 312 uly: 174 }
  size { w: 32 h: 32 }
}
uiparts_records {
  name: "icon.servererr"
  tc { llx: 346 lly: 206 lrx: 378 lry: 206 urx: 378 ury: 174 ulx: 346 uly: 174 }
  size { w: 32 h: 32 }
}
uiparts_records {
  name: "listview.sel.bg"
  tc { llx: 260 lly: 288 lrx: 276 lry: 288 urx: 276 ury: 268 ulx: 260 uly: 268 }
  size { w: 16 h: 20 }
}
uiparts_records {
  name: "ln.bg"
  tc { llx: 384 lly: 45 lrx: 416 lry: 45 urx: 416 ury: 2 ulx: 384 uly: 2 }
  size { w: 32 h: 43 }
}
uiparts_records {
  name: "ln.detail.bg"
  tc { llx: 418 lly: 45 lrx: 450 lry: 45 urx: 450 ury: 2 ulx: 418 uly: 2 }
  size { w: 32 h: 43 }
}
uiparts_records {
  name: "ln.detail.fs"
  tc { llx: 298 lly: 100 lrx: 334 lry: 100 urx: 334 ury: 68 ulx: 298 uly: 68 }
  size { w: 36 h: 32 }
}
uiparts_records {
  name: "ln.detail.fs.dn"
  tc { llx: 336 lly: 100 lrx: 372 lry: 100 urx: 372 ury: 68 ulx: 336 uly: 68 }
  size { w: 36 h: 32 }
}
uiparts_records {
  name: "ln.detail.tab"
  tc { llx: 374 lly: 100 lrx: 410 lry: 100 urx: 410 ury: 68 ulx: 374 uly: 68 }
  size { w: 36 h: 32 }
}
uiparts_records {
  name: "ln.detail.tab.dn"
  tc { llx: 412 lly: 100 lrx: 448 lry: 100 urx: 448 ury: 68 ulx: 412 uly: 68 }
  size { w: 36 h: 32 }
}
uiparts_records {
  name: "ln.help"
  tc { llx: 450 lly: 100 lrx: 486 lry: 100 urx: 486 ury: 68 ulx: 450 uly: 68 }
  size { w: 36 h: 32 }
}
uiparts_records {
  name: "ln.help.dn"
  tc { llx: 2 lly: 138 lrx: 38 lry: 138 urx: 38 ury: 106 ulx: 2 uly: 106 }
  size { w: 36 h: 32 }
}
uiparts_records {
  name: "ln.login"
  tc { llx: 40 lly: 138 lrx: 76 lry: 138 urx: 76 ury: 106 ulx: 40 uly: 106 }
  size { w: 36 h: 32 }
}
uiparts_records {
  name: "ln.login.dn"
  tc { llx: 78 lly: 138 lrx: 114 lry: 138 urx: 114 ury: 106 ulx: 78 uly: 106 }
  size { w: 36 h: 32 }
}
uiparts_records {
  name: "ln.logo"
  tc { llx: 166 lly: 100 lrx: 230 lry: 100 urx: 230 ury: 68 ulx: 166 uly: 68 }
  size { w: 64 h: 32 }
}
uiparts_records {
  name: "ln.logo.dn"
  tc { llx: 232 lly: 100 lrx: 296 lry: 100 urx: 296 ury: 68 ulx: 232 uly: 68 }
  size { w: 64 h: 32 }
}
uiparts_records {
  name: "ln.logout"
  tc { llx: 116 lly: 138 lrx: 152 lry: 138 urx: 152 ury: 106 ulx: 116 uly: 106 }
  size { w: 36 h: 32 }
}
uiparts_records {
  name: "ln.logout.dn"
  tc { llx: 154 lly: 138 lrx: 190 lry: 138 urx: 190 ury: 106 ulx: 154 uly: 106 }
  size { w: 36 h: 32 }
}
uiparts_records {
  name: "ln.mode.wall"
  tc { llx: 192 lly: 138 lrx: 228 lry: 138 urx: 228 ury: 106 ulx: 192 uly: 106 }
  size { w: 36 h: 32 }
}
uiparts_records {
  name: "ln.mode.wall.dn"
  tc { llx: 230 lly: 138 lrx: 266 lry: 138 urx: 266 ury: 106 ulx: 230 uly: 106 }
  size { w: 36 h: 32 }
}
uiparts_records {
  name: "ln.next"
  tc { llx: 268 lly: 138 lrx: 304 lry: 138 urx: 304 ury: 106 ulx: 268 uly: 106 }
  size { w: 36 h: 32 }
}
uiparts_records {
  name: "ln.next.dn"
  tc { llx: 306 lly: 138 lrx: 342 lry: 138 urx: 342 ury: 106 ulx: 306 uly: 106 }
  size { w: 36 h: 32 }
}
uiparts_records {
  name: "ln.pageskip"
  tc { llx: 344 lly: 138 lrx: 380 lry: 138 urx: 380 ury: 106 ulx: 344 uly: 106 }
  size { w: 36 h: 32 }
}
uiparts_records {
  name: "ln.pageskip.dn"
  tc { llx: 382 lly: 138 lrx: 418 lry: 138 urx: 418 ury: 106 ulx: 382 uly: 106 }
  size { w: 36 h: 32 }
}
uiparts_records {
  name: "ln.pause"
  tc { llx: 420 lly: 138 lrx: 456 lry: 138 urx: 456 ury: 106 ulx: 420 uly: 106 }
  size { w: 36 h: 32 }
}
uiparts_records {
  name: "ln.pause.dn"
  tc { llx: 458 lly: 138 lrx: 494 lry: 138 urx: 494 ury: 106 ulx: 458 uly: 106 }
  size { w: 36 h: 32 }
}
uiparts_records {
  name: "ln.play"
  tc { llx: 2 lly: 172 lrx: 38 lry: 172 urx: 38 ury: 140 ulx: 2 uly: 140 }
  size { w: 36 h: 32 }
}
uiparts_records {
  name: "ln.play.dn"
  tc { llx: 40 lly: 172 lrx: 76 lry: 172 urx: 76 ury: 140 ulx: 40 uly: 140 }
  size { w: 36 h: 32 }
}
uiparts_records {
  name: "ln.prefs"
  tc { llx: 78 lly: 172 lrx: 114 lry: 172 urx: 114 ury: 140 ulx: 78 uly: 140 }
  size { w: 36 h: 32 }
}
uiparts_records {
  name: "ln.prefs.dn"
  tc { llx: 116 lly: 172 lrx: 152 lry: 172 urx: 152 ury: 140 ulx: 116 uly: 140 }
  size { w: 36 h: 32 }
}
uiparts_records {
  name: "ln.prev"
  tc { llx: 154 lly: 172 lrx: 190 lry: 172 urx: 190 ury: 140 ulx: 154 uly: 140 }
  size { w: 36 h: 32 }
}
uiparts_records {
  name: "ln.prev.dn"
  tc { llx: 192 lly: 172 lrx: 228 lry: 172 urx: 228 ury: 140 ulx: 192 uly: 140 }
  size { w: 36 h: 32 }
}
uiparts_records {
  name: "ln.scroll.left"
  tc { llx: 230 lly: 172 lrx: 266 lry: 172 urx: 266 ury: 140 ulx: 230 uly: 140 }
  size { w: 36 h: 32 }
}
uiparts_records {
  name: "ln.scroll.left.dn"
  tc { llx: 268 lly: 172 lrx: 304 lry: 172 urx: 304 ury: 140 ulx: 268 uly: 140 }
  size { w: 36 h: 32 }
}
uiparts_records {
  name: "ln.scroll.nub"
  tc { llx: 56 lly: 308 lrx: 80 lry: 308 urx: 80 ury: 294 ulx: 56 uly: 294 }
  size { w: 24 h: 14 }
}
uiparts_records {
  name: "ln.sep"
  tc { llx: 448 lly: 204 lrx: 450 lry: 204 urx: 450 ury: 174 ulx: 448 uly: 174 }
  size { w: 2 h: 30 }
}
uiparts_records {
  name: "ln.shadow"
  tc { llx: 206 lly: 302 lrx: 238 lry: 302 urx: 238 ury: 294 ulx: 206 uly: 294 }
  size { w: 32 h: 8 }
}
uiparts_records {
  name: "ln.slideshow"
  tc { llx: 306 lly: 172 lrx: 342 lry: 172 urx: 342 ury: 140 ulx: 306 uly: 140 }
  size { w: 36 h: 32 }
}
uiparts_records {
  name: "ln.slideshow.dn"
  tc { llx: 344 lly: 172 lrx: 380 lry: 172 urx: 380 ury: 140 ulx: 344 uly: 140 }
  size { w: 36 h: 32 }
}
uiparts_records {
  name: "ln.wall.fs"
  tc { llx: 382 lly: 172 lrx: 418 lry: 172 urx: 418 ury: 140 ulx: 382 uly: 140 }
  size { w: 36 h: 32 }
}
uiparts_records {
  name: "ln.wall.fs.dn"
  tc { llx: 420 lly: 172 lrx: 456 lry: 172 urx: 456 ury: 140 ulx: 420 uly: 140 }
  size { w: 36 h: 32 }
}
uiparts_records {
  name: "ln.wall.tab"
  tc { llx: 458 lly: 172 lrx: 494 lry: 172 urx: 494 ury: 140 ulx: 458 uly: 140 }
  size { w: 36 h: 32 }
}
uiparts_records {
  name: "ln.wall.tab.dn"
  tc { llx: 2 lly: 206 lrx: 38 lry: 206 urx: 38 ury: 174 ulx: 2 uly: 174 }
  size { w: 36 h: 32 }
}
uiparts_records {
  name: "login.orvellalogo"
  tc { llx: 2 lly: 104 lrx: 130 lry: 104 urx: 130 ury: 68 ulx: 2 uly: 68 }
  size { w: 128 h: 36 }
}
uiparts_records {
  name: "login.textfield.bg"
  tc { llx: 2 lly: 292 lrx: 18 lry: 292 urx: 18 ury: 268 ulx: 2 uly: 268 }
  size { w: 16 h: 24 }
}
uiparts_records {
  name: "mail.thread.preview.border"
  tc { llx: 380 lly: 206 lrx: 412 lry: 206 urx: 412 ury: 174 ulx: 380 uly: 174 }
  size { w: 32 h: 32 }
}
uiparts_records {
  name: "media.remove.x"
  tc { llx: 398 lly: 284 lrx: 414 lry: 284 urx: 414 ury: 268 ulx: 398 uly: 268 }
  size { w: 16 h: 16 }
}
uiparts_records {
  name: "msg.recipient.bg"
  tc { llx: 186 lly: 288 lrx: 210 lry: 288 urx: 210 ury: 268 ulx: 186 uly: 268 }
  size { w: 24 h: 20 }
}
uiparts_records {
  name: "msg.recipient.bg.hover"
  tc { llx: 212 lly: 288 lrx: 236 lry: 288 urx: 236 ury: 268 ulx: 212 uly: 268 }
  size { w: 24 h: 20 }
}
uiparts_records {
  name: "msg.recipient.x"
  tc { llx: 116 lly: 306 lrx: 128 lry: 306 urx: 128 ury: 294 ulx: 116 uly: 294 }
  size { w: 12 h: 12 }
}
uiparts_records {
  name: "panel.bg.popup"
  tc { llx: 134 lly: 50 lrx: 182 lry: 50 urx: 182 ury: 2 ulx: 134 uly: 2 }
  size { w: 48 h: 48 }
}
uiparts_records {
  name: "panel.bg.window"
  tc { llx: 184 lly: 50 lrx: 232 lry: 50 urx: 232 ury: 2 ulx: 184 uly: 2 }
  size { w: 48 h: 48 }
}
uiparts_records {
  name: "panel.divider"
  tc { llx: 378 lly: 296 lrx: 410 lry: 296 urx: 410 ury: 294 ulx: 378 uly: 294 }
  size { w: 32 h: 2 }
}
uiparts_records {
  name: "panel.resize"
  tc { llx: 416 lly: 284 lrx: 432 lry: 284 urx: 432 ury: 268 ulx: 416 uly: 268 }
  size { w: 16 h: 16 }
}
uiparts_records {
  name: "panel.scroll.bar"
  tc { llx: 52 lly: 292 lrx: 62 lry: 292 urx: 62 ury: 268 ulx: 52 uly: 268 }
  size { w: 10 h: 24 }
}
uiparts_records {
  name: "panel.scroll.up"
  tc { llx: 434 lly: 284 lrx: 450 lry: 284 urx: 450 ury: 268 ulx: 434 uly: 268 }
  size { w: 16 h: 16 }
}
uiparts_records {
  name: "panel.scroll.up.dn"
  tc { llx: 452 lly: 284 lrx: 468 lry: 284 urx: 468 ury: 268 ulx: 452 uly: 268 }
  size { w: 16 h: 16 }
}
uiparts_records {
  name: "pb.mini.l"
  tc { llx: 342 lly: 300 lrx: 346 lry: 300 urx: 346 ury: 294 ulx: 342 uly: 294 }
  size { w: 4 h: 6 }
}
uiparts_records {
  name: "pb.mini.l.on"
  tc { llx: 348 lly: 300 lrx: 352 lry: 300 urx: 352 ury: 294 ulx: 348 uly: 294 }
  size { w: 4 h: 6 }
}
uiparts_records {
  name: "pb.mini.m"
  tc { llx: 354 lly: 300 lrx: 358 lry: 300 urx: 358 ury: 294 ulx: 354 uly: 294 }
  size { w: 4 h: 6 }
}
uiparts_records {
  name: "pb.mini.m.on"
  tc { llx: 360 lly: 300 lrx: 364 lry: 300 urx: 364 ury: 294 ulx: 360 uly: 294 }
  size { w: 4 h: 6 }
}
uiparts_records {
  name: "pb.mini.r"
  tc { llx: 366 lly: 300 lrx: 370 lry: 300 urx: 370 ury: 294 ulx: 366 uly: 294 }
  size { w: 4 h: 6 }
}
uiparts_records {
  name: "pb.mini.r.on"
  tc { llx: 372 lly: 300 lrx: 376 lry: 300 urx: 376 ury: 294 ulx: 372 uly: 294 }
  size { w: 4 h: 6 }
}
uiparts_records {
  name: "progress.glow"
  tc { llx: 82 lly: 306 lrx: 114 lry: 306 urx: 114 ury: 294 ulx: 82 uly: 294 }
  size { w: 32 h: 12 }
}
uiparts_records {
  name: "progress.left"
  tc { llx: 186 lly: 306 lrx: 194 lry: 306 urx: 194 ury: 294 ulx: 186 uly: 294 }
  size { w: 8 h: 12 }
}
uiparts_records {
  name: "progress.mid"
  tc { llx: 196 lly: 306 lrx: 204 lry: 306 urx: 204 ury: 294 ulx: 196 uly: 294 }
  size { w: 8 h: 12 }
}
uiparts_records {
  name: "sa.arrow"
  tc { llx: 314 lly: 262 lrx: 338 lry: 262 urx: 338 ury: 238 ulx: 314 uly: 238 }
  size { w: 24 h: 24 }
}
uiparts_records {
  name: "sa.arrow.16"
  tc { llx: 470 lly: 284 lrx: 486 lry: 284 urx: 486 ury: 268 ulx: 470 uly: 268 }
  size { w: 16 h: 16 }
}
uiparts_records {
  name: "sa.bg"
  tc { llx: 414 lly: 206 lrx: 446 lry: 206 urx: 446 ury: 174 ulx: 414 uly: 174 }
  size { w: 32 h: 32 }
}
uiparts_records {
  name: "sa.orvella"
  tc { llx: 296 lly: 284 lrx: 360 lry: 284 urx: 360 ury: 268 ulx: 296 uly: 268 }
  size { w: 64 h: 16 }
}
uiparts_records {
  name: "search.bg"
  tc { llx: 20 lly: 292 lrx: 36 lry: 292 urx: 36 ury: 268 ulx: 20 uly: 268 }
  size { w: 16 h: 24 }
}
uiparts_records {
  name: "search.lcap"
  tc { llx: 340 lly: 262 lrx: 364 lry: 262 urx: 364 ury: 238 ulx: 340 uly: 238 }
  size { w: 24 h: 24 }
}
uiparts_records {
  name: "search.lcap.dn"
  tc { llx: 366 lly: 262 lrx: 390 lry: 262 urx: 390 ury: 238 ulx: 366 uly: 238 }
  size { w: 24 h: 24 }
}
uiparts_records {
  name: "search.menu.bg"
  tc { llx: 234 lly: 50 lrx: 282 lry: 50 urx: 282 ury: 2 ulx: 234 uly: 2 }
  size { w: 48 h: 48 }
}
uiparts_records {
  name: "search.rcap"
  tc { llx: 38 lly: 292 lrx: 50 lry: 292 urx: 50 ury: 268 ulx: 38 uly: 268 }
  size { w: 12 h: 24 }
}
uiparts_records {
  name: "sidebar.arrow.down"
  tc { llx: 130 lly: 306 lrx: 142 lry: 306 urx: 142 ury: 294 ulx: 130 uly: 294 }
  size { w: 12 h: 12 }
}
uiparts_records {
  name: "sidebar.arrow.r"
  tc { llx: 144 lly: 306 lrx: 156 lry: 306 urx: 156 ury: 294 ulx: 144 uly: 294 }
  size { w: 12 h: 12 }
}
uiparts_records {
  name: "sidebar.arrow.up"
  tc { llx: 158 lly: 306 lrx: 170 lry: 306 urx: 170 ury: 294 ulx: 158 uly: 294 }
  size { w: 12 h: 12 }
}
uiparts_records {
  name: "sidebar.arrow.up.dn"
  tc { llx: 172 lly: 306 lrx: 184 lry: 306 urx: 184 ury: 294 ulx: 172 uly: 294 }
  size { w: 12 h: 12 }
}
uiparts_records {
  name: "sidebar.bg"
  tc { llx: 284 lly: 50 lrx: 332 lry: 50 urx: 332 ury: 2 ulx: 284 uly: 2 }
  size { w: 48 h: 48 }
}
uiparts_records {
  name: "sidebar.capsule.bg"
  tc { llx: 254 lly: 262 lrx: 286 lry: 262 urx: 286 ury: 238 ulx: 254 uly: 238 }
  size { w: 32 h: 24 }
}
uiparts_records {
  name: "sidebar.discover"
  tc { llx: 392 lly: 262 lrx: 416 lry: 262 urx: 416 ury: 238 ulx: 392 uly: 238 }
  size { w: 24 h: 24 }
}
uiparts_records {
  name: "sidebar.item.folder"
  tc { llx: 238 lly: 288 lrx: 258 lry: 288 urx: 258 ury: 268 ulx: 238 uly: 268 }
  size { w: 20 h: 20 }
}
uiparts_records {
  name: "sidebar.local"
  tc { llx: 418 lly: 262 lrx: 442 lry: 262 urx: 442 ury: 238 ulx: 418 uly: 238 }
  size { w: 24 h: 24 }
}
uiparts_records {
  name: "sidebar.places"
  tc { llx: 444 lly: 262 lrx: 468 lry: 262 urx: 468 ury: 238 ulx: 444 uly: 238 }
  size { w: 24 h: 24 }
}
uiparts_records {
  name: "sidebar.sel.bottom"
  tc { llx: 274 lly: 300 lrx: 306 lry: 300 urx: 306 ury: 294 ulx: 274 uly: 294 }
  size { w: 32 h: 6 }
}
uiparts_records {
  name: "sidebar.sel.mid"
  tc { llx: 240 lly: 302 lrx: 272 lry: 302 urx: 272 ury: 294 ulx: 240 uly: 294 }
  size { w: 32 h: 8 }
}
uiparts_records {
  name: "sidebar.sel.top"
  tc { llx: 308 lly: 300 lrx: 340 lry: 300 urx: 340 ury: 294 ulx: 308 uly: 294 }
  size { w: 32 h: 6 }
}
uiparts_records {
  name: "sidebar.shopping"
  tc { llx: 470 lly: 262 lrx: 494 lry: 262 urx: 494 ury: 238 ulx: 470 uly: 238 }
  size { w: 24 h: 24 }
}
uiparts_records {
  name: "sidebar.submenu.sel"
  tc { llx: 278 lly: 288 lrx: 294 lry: 288 urx: 294 ury: 268 ulx: 278 uly: 268 }
  size { w: 16 h: 20 }
}
uiparts_records {
  name: "status.panel.bg"
  tc { llx: 334 lly: 50 lrx: 382 lry: 50 urx: 382 ury: 2 ulx: 334 uly: 2 }
  size { w: 48 h: 48 }
}
uiparts_records {
  name: "tt.back"
  tc { llx: 144 lly: 262 lrx: 184 lry: 262 urx: 184 ury: 238 ulx: 144 uly: 238 }
  size { w: 40 h: 24 }
}
uiparts_records {
  name: "un.back"
  tc { llx: 68 lly: 266 lrx: 104 lry: 266 urx: 104 ury: 238 ulx: 68 uly: 238 }
  size { w: 36 h: 28 }
}
uiparts_records {
  name: "un.back.dn"
  tc { llx: 106 lly: 266 lrx: 142 lry: 266 urx: 142 ury: 238 ulx: 106 uly: 238 }
  size { w: 36 h: 28 }
}
uiparts_records {
  name: "un.bg"
  tc { llx: 132 lly: 104 lrx: 164 lry: 104 urx: 164 ury: 68 ulx: 132 uly: 68 }
  size { w: 32 h: 36 }
}
uiparts_records {
  name: "un.search.live"
  tc { llx: 488 lly: 284 lrx: 504 lry: 284 urx: 504 ury: 268 ulx: 488 uly: 268 }
  size { w: 16 h: 16 }
}
uiparts_records {
  name: "un.search.sel"
  tc { llx: 2 lly: 310 lrx: 18 lry: 310 urx: 18 ury: 294 ulx: 2 uly: 294 }
  size { w: 16 h: 16 }
}
uiparts_records {
  name: "un.search.shopping"
  tc { llx: 20 lly: 310 lrx: 36 lry: 310 urx: 36 ury: 294 ulx: 20 uly: 294 }
  size { w: 16 h: 16 }
}
uiparts_records {
  name: "un.search.smugmug"
  tc { llx: 38 lly: 310 lrx: 54 lry: 310 urx: 54 ury: 294 ulx: 38 uly: 294 }
  size { w: 16 h: 16 }
}
