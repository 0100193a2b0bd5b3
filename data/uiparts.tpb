# The UI parts of data/uiparts.png; written by scripts/make-uiparts.
uiparts_records {
  name: "ab.clicktoexit"
  tc { llx: 64 lly: 367 lrx: 184 lry: 367 urx: 184 ury: 347 ulx: 64 uly: 347 }
  size { w: 120 h: 20 }
}
uiparts_records {
  name: "ab.enable"
  tc { llx: 2 lly: 315 lrx: 66 lry: 315 urx: 66 ury: 287 ulx: 2 uly: 287 }
  size { w: 64 h: 28 }
}
uiparts_records {
  name: "ab.enable.dn"
  tc { llx: 68 lly: 315 lrx: 132 lry: 315 urx: 132 ury: 287 ulx: 68 uly: 287 }
  size { w: 64 h: 28 }
}
uiparts_records {
  name: "ab.feedback"
  tc { llx: 134 lly: 315 lrx: 198 lry: 315 urx: 198 ury: 287 ulx: 134 uly: 287 }
  size { w: 64 h: 28 }
}
uiparts_records {
  name: "ab.feedback.dn"
  tc { llx: 200 lly: 315 lrx: 264 lry: 315 urx: 264 ury: 287 ulx: 200 uly: 287 }
  size { w: 64 h: 28 }
}
uiparts_records {
  name: "ab.share"
  tc { llx: 266 lly: 315 lrx: 330 lry: 315 urx: 330 ury: 287 ulx: 266 uly: 287 }
  size { w: 64 h: 28 }
}
uiparts_records {
  name: "ab.share.dn"
  tc { llx: 332 lly: 315 lrx: 396 lry: 315 urx: 396 ury: 287 ulx: 332 uly: 287 }
  size { w: 64 h: 28 }
}
uiparts_records {
  name: "ab.website"
  tc { llx: 398 lly: 315 lrx: 462 lry: 315 urx: 462 ury: 287 ulx: 398 uly: 287 }
  size { w: 64 h: 28 }
}
uiparts_records {
  name: "ab.website.dn"
  tc { llx: 2 lly: 345 lrx: 66 lry: 345 urx: 66 ury: 317 ulx: 2 uly: 317 }
  size { w: 64 h: 28 }
}
uiparts_records {
  name: "button.down"
  tc { llx: 186 lly: 341 lrx: 218 lry: 341 urx: 218 ury: 317 ulx: 186 uly: 317 }
  size { w: 32 h: 24 }
}
uiparts_records {
  name: "button.up"
  tc { llx: 220 lly: 341 lrx: 252 lry: 341 urx: 252 ury: 317 ulx: 220 uly: 317 }
  size { w: 32 h: 24 }
}
uiparts_records {
  name: "cell.glow"
  tc { llx: 132 lly: 66 lrx: 196 lry: 66 urx: 196 ury: 2 ulx: 132 uly: 2 }
  size { w: 64 h: 64 }
}
uiparts_records {
  name: "cell.shadow"
  tc { llx: 198 lly: 66 lrx: 262 lry: 66 urx: 262 ury: 2 ulx: 198 uly: 2 }
  size { w: 64 h: 64 }
}
uiparts_records {
  name: "checkbox"
  tc { llx: 126 lly: 389 lrx: 142 lry: 389 urx: 142 ury: 373 ulx: 126 uly: 373 }
  size { w: 16 h: 16 }
}
uiparts_records {
  name: "checkbox.checked"
  tc { llx: 144 lly: 389 lrx: 160 lry: 389 urx: 160 ury: 373 ulx: 144 uly: 373 }
  size { w: 16 h: 16 }
}
uiparts_records {
  name: "field.innershadow"
  tc { llx: 288 lly: 341 lrx: 312 lry: 341 urx: 312 ury: 317 ulx: 288 uly: 317 }
  size { w: 24 h: 24 }
}
uiparts_records {
  name: "focus.border"
  tc { llx: 78 lly: 285 lrx: 110 lry: 285 urx: 110 ury: 253 ulx: 78 uly: 253 }
  size { w: 32 h: 32 }
}
uiparts_records {
  name: "icon.close"
  tc { llx: 112 lly: 285 lrx: 144 lry: 285 urx: 144 ury: 253 ulx: 112 uly: 253 }
  size { w: 32 h: 32 }
}
uiparts_records {
  name: "icon.close.dn"
  tc { llx: 146 lly: 285 lrx: 178 lry: 285 urx: 178 ury: 253 ulx: 146 uly: 253 }
  size { w: 32 h: 32 }
}
uiparts_records {
  name: "icon.discover"
  tc { llx: 180 lly: 285 lrx: 212 lry: 285 urx: 212 ury: 253 ulx: 180 uly: 253 }
  size { w: 32 h: 32 }
}
uiparts_records {
  name: "icon.loading"
  tc { llx: 214 lly: 285 lrx: 246 lry: 285 urx: 246 ury: 253 ulx: 214 uly: 253 }
  size { w: 32 h: 32 }
}
uiparts_records {
  name: "icon.loggedin"
  tc { llx: 248 lly: 285 lrx: 280 lry: 285 urx: 280 ury: 253 ulx: 248 uly: 253 }
  size { w: 32 h: 32 }
}
uiparts_records {
  name: "icon.notfound"
  tc { llx: 282 lly: 285 lrx: 314 lry: 285 urx: 314 ury: 253 ulx: 282 uly: 253 }
  size { w: 32 h: 32 }
}
uiparts_records {
  name: "icon.search"
  tc { llx: 316 lly: 285 lrx: 348 lry: 285 urx: 348 ury: 253 ulx: 316 uly: 253 }
  size { w: 32 h: 32 }
}
uiparts_records {
  name: "icon.sentmail"
  tc { llx: 350 lly: 285 lrx: 382 lry: 285 urx: 382 ury: 253 ulx: 350 uly: 253 }
  size { w: 32 h: 32 }
}
uiparts_records {
  name: "icon.servererr"
  tc { llx: 384 lly: 285 lrx: 416 lry: 285 urx: 416 ury: 253 ulx: 384 uly: 253 }
  size { w: 32 h: 32 }
}
uiparts_records {
  name: "listview.sel.bg"
  tc { llx: 24 lly: 393 lrx: 40 lry: 393 urx: 40 ury: 373 ulx: 24 uly: 373 }
  size { w: 16 h: 20 }
}
uiparts_records {
  name: "ln.bg"
  tc { llx: 464 lly: 45 lrx: 496 lry: 45 urx: 496 ury: 2 ulx: 464 uly: 2 }
  size { w: 32 h: 43 }
}
uiparts_records {
  name: "ln.detail.bg"
  tc { llx: 2 lly: 183 lrx: 34 lry: 183 urx: 34 ury: 140 ulx: 2 uly: 140 }
  size { w: 32 h: 43 }
}
uiparts_records {
  name: "ln.detail.fs"
  tc { llx: 332 lly: 172 lrx: 368 lry: 172 urx: 368 ury: 140 ulx: 332 uly: 140 }
  size { w: 36 h: 32 }
}
uiparts_records {
  name: "ln.detail.fs.dn"
  tc { llx: 370 lly: 172 lrx: 406 lry: 172 urx: 406 ury: 140 ulx: 370 uly: 140 }
  size { w: 36 h: 32 }
}
uiparts_records {
  name: "ln.detail.tab"
  tc { llx: 408 lly: 172 lrx: 444 lry: 172 urx: 444 ury: 140 ulx: 408 uly: 140 }
  size { w: 36 h: 32 }
}
uiparts_records {
  name: "ln.detail.tab.dn"
  tc { llx: 446 lly: 172 lrx: 482 lry: 172 urx: 482 ury: 140 ulx: 446 uly: 140 }
  size { w: 36 h: 32 }
}
uiparts_records {
  name: "ln.help"
  tc { llx: 2 lly: 217 lrx: 38 lry: 217 urx: 38 ury: 185 ulx: 2 uly: 185 }
  size { w: 36 h: 32 }
}
uiparts_records {
  name: "ln.help.dn"
  tc { llx: 40 lly: 217 lrx: 76 lry: 217 urx: 76 ury: 185 ulx: 40 uly: 185 }
  size { w: 36 h: 32 }
}
uiparts_records {
  name: "ln.login"
  tc { llx: 78 lly: 217 lrx: 114 lry: 217 urx: 114 ury: 185 ulx: 78 uly: 185 }
  size { w: 36 h: 32 }
}
uiparts_records {
  name: "ln.login.dn"
  tc { llx: 116 lly: 217 lrx: 152 lry: 217 urx: 152 ury: 185 ulx: 116 uly: 185 }
  size { w: 36 h: 32 }
}
uiparts_records {
  name: "ln.logo"
  tc { llx: 200 lly: 172 lrx: 264 lry: 172 urx: 264 ury: 140 ulx: 200 uly: 140 }
  size { w: 64 h: 32 }
}
uiparts_records {
  name: "ln.logo.dn"
  tc { llx: 266 lly: 172 lrx: 330 lry: 172 urx: 330 ury: 140 ulx: 266 uly: 140 }
  size { w: 64 h: 32 }
}
uiparts_records {
  name: "ln.logout"
  tc { llx: 154 lly: 217 lrx: 190 lry: 217 urx: 190 ury: 185 ulx: 154 uly: 185 }
  size { w: 36 h: 32 }
}
uiparts_records {
  name: "ln.logout.dn"
  tc { llx: 192 lly: 217 lrx: 228 lry: 217 urx: 228 ury: 185 ulx: 192 uly: 185 }
  size { w: 36 h: 32 }
}
uiparts_records {
  name: "ln.mode.wall"
  tc { llx: 230 lly: 217 lrx: 266 lry: 217 urx: 266 ury: 185 ulx: 230 uly: 185 }
  size { w: 36 h: 32 }
}
uiparts_records {
  name: "ln.mode.wall.dn"
  tc { llx: 268 lly: 217 lrx: 304 lry: 217 urx: 304 ury: 185 ulx: 268 uly: 185 }
  size { w: 36 h: 32 }
}
uiparts_records {
  name: "ln.next"
  tc { llx: 306 lly: 217 lrx: 342 lry: 217 urx: 342 ury: 185 ulx: 306 uly: 185 }
  size { w: 36 h: 32 }
}
uiparts_records {
  name: "ln.next.dn"
  tc { llx: 344 lly: 217 lrx: 380 lry: 217 urx: 380 ury: 185 ulx: 344 uly: 185 }
  size { w: 36 h: 32 }
}
uiparts_records {
  name: "ln.pageskip"
  tc { llx: 382 lly: 217 lrx: 418 lry: 217 urx: 418 ury: 185 ulx: 382 uly: 185 }
  size { w: 36 h: 32 }
}
uiparts_records {
  name: "ln.pageskip.dn"
  tc { llx: 420 lly: 217 lrx: 456 lry: 217 urx: 456 ury: 185 ulx: 420 uly: 185 }
  size { w: 36 h: 32 }
}
uiparts_records {
  name: "ln.pause"
  tc { llx: 458 lly: 217 lrx: 494 lry: 217 urx: 494 ury: 185 ulx: 458 uly: 185 }
  size { w: 36 h: 32 }
}
uiparts_records {
  name: "ln.pause.dn"
  tc { llx: 2 lly: 251 lrx: 38 lry: 251 urx: 38 ury: 219 ulx: 2 uly: 219 }
  size { w: 36 h: 32 }
}
uiparts_records {
  name: "ln.play"
  tc { llx: 40 lly: 251 lrx: 76 lry: 251 urx: 76 ury: 219 ulx: 40 uly: 219 }
  size { w: 36 h: 32 }
}
uiparts_records {
  name: "ln.play.dn"
  tc { llx: 78 lly: 251 lrx: 114 lry: 251 urx: 114 ury: 219 ulx: 78 uly: 219 }
  size { w: 36 h: 32 }
}
uiparts_records {
  name: "ln.prefs"
  tc { llx: 116 lly: 251 lrx: 152 lry: 251 urx: 152 ury: 219 ulx: 116 uly: 219 }
  size { w: 36 h: 32 }
}
uiparts_records {
  name: "ln.prefs.dn"
  tc { llx: 154 lly: 251 lrx: 190 lry: 251 urx: 190 ury: 219 ulx: 154 uly: 219 }
  size { w: 36 h: 32 }
}
uiparts_records {
  name: "ln.prev"
  tc { llx: 192 lly: 251 lrx: 228 lry: 251 urx: 228 ury: 219 ulx: 192 uly: 219 }
  size { w: 36 h: 32 }
}
uiparts_records {
  name: "ln.prev.dn"
  tc { llx: 230 lly: 251 lrx: 266 lry: 251 urx: 266 ury: 219 ulx: 230 uly: 219 }
  size { w: 36 h: 32 }
}
uiparts_records {
  name: "ln.scroll.left"
  tc { llx: 268 lly: 251 lrx: 304 lry: 251 urx: 304 ury: 219 ulx: 268 uly: 219 }
  size { w: 36 h: 32 }
}
uiparts_records {
  name: "ln.scroll.left.dn"
  tc { llx: 306 lly: 251 lrx: 342 lry: 251 urx: 342 ury: 219 ulx: 306 uly: 219 }
  size { w: 36 h: 32 }
}
uiparts_records {
  name: "ln.scroll.nub"
  tc { llx: 324 lly: 387 lrx: 348 lry: 387 urx: 348 ury: 373 ulx: 324 uly: 373 }
  size { w: 24 h: 14 }
}
uiparts_records {
  name: "ln.sep"
  tc { llx: 486 lly: 283 lrx: 488 lry: 283 urx: 488 ury: 253 ulx: 486 uly: 253 }
  size { w: 2 h: 30 }
}
uiparts_records {
  name: "ln.shadow"
  tc { llx: 474 lly: 381 lrx: 506 lry: 381 urx: 506 ury: 373 ulx: 474 uly: 373 }
  size { w: 32 h: 8 }
}
uiparts_records {
  name: "ln.slideshow"
  tc { llx: 344 lly: 251 lrx: 380 lry: 251 urx: 380 ury: 219 ulx: 344 uly: 219 }
  size { w: 36 h: 32 }
}
uiparts_records {
  name: "ln.slideshow.dn"
  tc { llx: 382 lly: 251 lrx: 418 lry: 251 urx: 418 ury: 219 ulx: 382 uly: 219 }
  size { w: 36 h: 32 }
}
uiparts_records {
  name: "ln.wall.fs"
  tc { llx: 420 lly: 251 lrx: 456 lry: 251 urx: 456 ury: 219 ulx: 420 uly: 219 }
  size { w: 36 h: 32 }
}
uiparts_records {
  name: "ln.wall.fs.dn"
  tc { llx: 458 lly: 251 lrx: 494 lry: 251 urx: 494 ury: 219 ulx: 458 uly: 219 }
  size { w: 36 h: 32 }
}
uiparts_records {
  name: "ln.wall.tab"
  tc { llx: 2 lly: 285 lrx: 38 lry: 285 urx: 38 ury: 253 ulx: 2 uly: 253 }
  size { w: 36 h: 32 }
}
uiparts_records {
  name: "ln.wall.tab.dn"
  tc { llx: 40 lly: 285 lrx: 76 lry: 285 urx: 76 ury: 253 ulx: 40 uly: 253 }
  size { w: 36 h: 32 }
}
uiparts_records {
  name: "login.orvellalogo"
  tc { llx: 36 lly: 176 lrx: 164 lry: 176 urx: 164 ury: 140 ulx: 36 uly: 140 }
  size { w: 128 h: 36 }
}
uiparts_records {
  name: "login.textfield.bg"
  tc { llx: 2 lly: 371 lrx: 18 lry: 371 urx: 18 ury: 347 ulx: 2 uly: 347 }
  size { w: 16 h: 24 }
}
uiparts_records {
  name: "mail.thread.preview.border"
  tc { llx: 418 lly: 285 lrx: 450 lry: 285 urx: 450 ury: 253 ulx: 418 uly: 253 }
  size { w: 32 h: 32 }
}
uiparts_records {
  name: "media.remove.x"
  tc { llx: 162 lly: 389 lrx: 178 lry: 389 urx: 178 ury: 373 ulx: 162 uly: 373 }
  size { w: 16 h: 16 }
}
uiparts_records {
  name: "msg.recipient.bg"
  tc { llx: 186 lly: 367 lrx: 210 lry: 367 urx: 210 ury: 347 ulx: 186 uly: 347 }
  size { w: 24 h: 20 }
}
uiparts_records {
  name: "msg.recipient.bg.hover"
  tc { llx: 212 lly: 367 lrx: 236 lry: 367 urx: 236 ury: 347 ulx: 212 uly: 347 }
  size { w: 24 h: 20 }
}
uiparts_records {
  name: "msg.recipient.x"
  tc { llx: 384 lly: 385 lrx: 396 lry: 385 urx: 396 ury: 373 ulx: 384 uly: 373 }
  size { w: 12 h: 12 }
}
uiparts_records {
  name: "panel.bg.popup"
  tc { llx: 2 lly: 138 lrx: 130 lry: 138 urx: 130 ury: 2 ulx: 2 uly: 2 }
  size { w: 128 h: 136 }
}
uiparts_records {
  name: "panel.bg.window"
  tc { llx: 264 lly: 50 lrx: 312 lry: 50 urx: 312 ury: 2 ulx: 264 uly: 2 }
  size { w: 48 h: 48 }
}
uiparts_records {
  name: "panel.divider"
  tc { llx: 140 lly: 397 lrx: 172 lry: 397 urx: 172 ury: 395 ulx: 140 uly: 395 }
  size { w: 32 h: 2 }
}
uiparts_records {
  name: "panel.resize"
  tc { llx: 180 lly: 389 lrx: 196 lry: 389 urx: 196 ury: 373 ulx: 180 uly: 373 }
  size { w: 16 h: 16 }
}
uiparts_records {
  name: "panel.scroll.bar"
  tc { llx: 52 lly: 371 lrx: 62 lry: 371 urx: 62 ury: 347 ulx: 52 uly: 347 }
  size { w: 10 h: 24 }
}
uiparts_records {
  name: "panel.scroll.up"
  tc { llx: 198 lly: 389 lrx: 214 lry: 389 urx: 214 ury: 373 ulx: 198 uly: 373 }
  size { w: 16 h: 16 }
}
uiparts_records {
  name: "panel.scroll.up.dn"
  tc { llx: 216 lly: 389 lrx: 232 lry: 389 urx: 232 ury: 373 ulx: 216 uly: 373 }
  size { w: 16 h: 16 }
}
uiparts_records {
  name: "pb.mini.l"
  tc { llx: 104 lly: 401 lrx: 108 lry: 401 urx: 108 ury: 395 ulx: 104 uly: 395 }
  size { w: 4 h: 6 }
}
uiparts_records {
  name: "pb.mini.l.on"
  tc { llx: 110 lly: 401 lrx: 114 lry: 401 urx: 114 ury: 395 ulx: 110 uly: 395 }
  size { w: 4 h: 6 }
}
uiparts_records {
  name: "pb.mini.m"
  tc { llx: 116 lly: 401 lrx: 120 lry: 401 urx: 120 ury: 395 ulx: 116 uly: 395 }
  size { w: 4 h: 6 }
}
uiparts_records {
  name: "pb.mini.m.on"
  tc { llx: 122 lly: 401 lrx: 126 lry: 401 urx: 126 ury: 395 ulx: 122 uly: 395 }
  size { w: 4 h: 6 }
}
uiparts_records {
  name: "pb.mini.r"
  tc { llx: 128 lly: 401 lrx: 132 lry: 401 urx: 132 ury: 395 ulx: 128 uly: 395 }
  size { w: 4 h: 6 }
}
uiparts_records {
  name: "pb.mini.r.on"
  tc { llx: 134 lly: 401 lrx: 138 lry: 401 urx: 138 ury: 395 ulx: 134 uly: 395 }
  size { w: 4 h: 6 }
}
uiparts_records {
  name: "progress.glow"
  tc { llx: 350 lly: 385 lrx: 382 lry: 385 urx: 382 ury: 373 ulx: 350 uly: 373 }
  size { w: 32 h: 12 }
}
uiparts_records {
  name: "progress.left"
  tc { llx: 454 lly: 385 lrx: 462 lry: 385 urx: 462 ury: 373 ulx: 454 uly: 373 }
  size { w: 8 h: 12 }
}
uiparts_records {
  name: "progress.mid"
  tc { llx: 464 lly: 385 lrx: 472 lry: 385 urx: 472 ury: 373 ulx: 464 uly: 373 }
  size { w: 8 h: 12 }
}
uiparts_records {
  name: "sa.arrow"
  tc { llx: 314 lly: 341 lrx: 338 lry: 341 urx: 338 ury: 317 ulx: 314 uly: 317 }
  size { w: 24 h: 24 }
}
uiparts_records {
  name: "sa.arrow.16"
  tc { llx: 234 lly: 389 lrx: 250 lry: 389 urx: 250 ury: 373 ulx: 234 uly: 373 }
  size { w: 16 h: 16 }
}
uiparts_records {
  name: "sa.bg"
  tc { llx: 452 lly: 285 lrx: 484 lry: 285 urx: 484 ury: 253 ulx: 452 uly: 253 }
  size { w: 32 h: 32 }
}
uiparts_records {
  name: "sa.orvella"
  tc { llx: 60 lly: 389 lrx: 124 lry: 389 urx: 124 ury: 373 ulx: 60 uly: 373 }
  size { w: 64 h: 16 }
}
uiparts_records {
  name: "search.bg"
  tc { llx: 20 lly: 371 lrx: 36 lry: 371 urx: 36 ury: 347 ulx: 20 uly: 347 }
  size { w: 16 h: 24 }
}
uiparts_records {
  name: "search.lcap"
  tc { llx: 340 lly: 341 lrx: 364 lry: 341 urx: 364 ury: 317 ulx: 340 uly: 317 }
  size { w: 24 h: 24 }
}
uiparts_records {
  name: "search.lcap.dn"
  tc { llx: 366 lly: 341 lrx: 390 lry: 341 urx: 390 ury: 317 ulx: 366 uly: 317 }
  size { w: 24 h: 24 }
}
uiparts_records {
  name: "search.menu.bg"
  tc { llx: 314 lly: 50 lrx: 362 lry: 50 urx: 362 ury: 2 ulx: 314 uly: 2 }
  size { w: 48 h: 48 }
}
uiparts_records {
  name: "search.rcap"
  tc { llx: 38 lly: 371 lrx: 50 lry: 371 urx: 50 ury: 347 ulx: 38 uly: 347 }
  size { w: 12 h: 24 }
}
uiparts_records {
  name: "sidebar.arrow.down"
  tc { llx: 398 lly: 385 lrx: 410 lry: 385 urx: 410 ury: 373 ulx: 398 uly: 373 }
  size { w: 12 h: 12 }
}
uiparts_records {
  name: "sidebar.arrow.r"
  tc { llx: 412 lly: 385 lrx: 424 lry: 385 urx: 424 ury: 373 ulx: 412 uly: 373 }
  size { w: 12 h: 12 }
}
uiparts_records {
  name: "sidebar.arrow.up"
  tc { llx: 426 lly: 385 lrx: 438 lry: 385 urx: 438 ury: 373 ulx: 426 uly: 373 }
  size { w: 12 h: 12 }
}
uiparts_records {
  name: "sidebar.arrow.up.dn"
  tc { llx: 440 lly: 385 lrx: 452 lry: 385 urx: 452 ury: 373 ulx: 440 uly: 373 }
  size { w: 12 h: 12 }
}
uiparts_records {
  name: "sidebar.bg"
  tc { llx: 364 lly: 50 lrx: 412 lry: 50 urx: 412 ury: 2 ulx: 364 uly: 2 }
  size { w: 48 h: 48 }
}
uiparts_records {
  name: "sidebar.capsule.bg"
  tc { llx: 254 lly: 341 lrx: 286 lry: 341 urx: 286 ury: 317 ulx: 254 uly: 317 }
  size { w: 32 h: 24 }
}
uiparts_records {
  name: "sidebar.discover"
  tc { llx: 392 lly: 341 lrx: 416 lry: 341 urx: 416 ury: 317 ulx: 392 uly: 317 }
  size { w: 24 h: 24 }
}
uiparts_records {
  name: "sidebar.item.folder"
  tc { llx: 238 lly: 367 lrx: 258 lry: 367 urx: 258 ury: 347 ulx: 238 uly: 347 }
  size { w: 20 h: 20 }
}
uiparts_records {
  name: "sidebar.local"
  tc { llx: 418 lly: 341 lrx: 442 lry: 341 urx: 442 ury: 317 ulx: 418 uly: 317 }
  size { w: 24 h: 24 }
}
uiparts_records {
  name: "sidebar.places"
  tc { llx: 444 lly: 341 lrx: 468 lry: 341 urx: 468 ury: 317 ulx: 444 uly: 317 }
  size { w: 24 h: 24 }
}
uiparts_records {
  name: "sidebar.sel.bottom"
  tc { llx: 36 lly: 401 lrx: 68 lry: 401 urx: 68 ury: 395 ulx: 36 uly: 395 }
  size { w: 32 h: 6 }
}
uiparts_records {
  name: "sidebar.sel.mid"
  tc { llx: 2 lly: 403 lrx: 34 lry: 403 urx: 34 ury: 395 ulx: 2 uly: 395 }
  size { w: 32 h: 8 }
}
uiparts_records {
  name: "sidebar.sel.top"
  tc { llx: 70 lly: 401 lrx: 102 lry: 401 urx: 102 ury: 395 ulx: 70 uly: 395 }
  size { w: 32 h: 6 }
}
uiparts_records {
  name: "sidebar.shopping"
  tc { llx: 470 lly: 341 lrx: 494 lry: 341 urx: 494 ury: 317 ulx: 470 uly: 317 }
  size { w: 24 h: 24 }
}
uiparts_records {
  name: "sidebar.submenu.sel"
  tc { llx: 42 lly: 393 lrx: 58 lry: 393 urx: 58 ury: 373 ulx: 42 uly: 373 }
  size { w: 16 h: 20 }
}
uiparts_records {
  name: "spin0"
  tc { llx: 260 lly: 367 lrx: 280 lry: 367 urx: 280 ury: 347 ulx: 260 uly: 347 }
  size { w: 20 h: 20 }
}
uiparts_records {
  name: "spin1"
  tc { llx: 282 lly: 367 lrx: 302 lry: 367 urx: 302 ury: 347 ulx: 282 uly: 347 }
  size { w: 20 h: 20 }
}
uiparts_records {
  name: "spin10"
  tc { llx: 304 lly: 367 lrx: 324 lry: 367 urx: 324 ury: 347 ulx: 304 uly: 347 }
  size { w: 20 h: 20 }
}
uiparts_records {
  name: "spin11"
  tc { llx: 326 lly: 367 lrx: 346 lry: 367 urx: 346 ury: 347 ulx: 326 uly: 347 }
  size { w: 20 h: 20 }
}
uiparts_records {
  name: "spin2"
  tc { llx: 348 lly: 367 lrx: 368 lry: 367 urx: 368 ury: 347 ulx: 348 uly: 347 }
  size { w: 20 h: 20 }
}
uiparts_records {
  name: "spin3"
  tc { llx: 370 lly: 367 lrx: 390 lry: 367 urx: 390 ury: 347 ulx: 370 uly: 347 }
  size { w: 20 h: 20 }
}
uiparts_records {
  name: "spin4"
  tc { llx: 392 lly: 367 lrx: 412 lry: 367 urx: 412 ury: 347 ulx: 392 uly: 347 }
  size { w: 20 h: 20 }
}
uiparts_records {
  name: "spin5"
  tc { llx: 414 lly: 367 lrx: 434 lry: 367 urx: 434 ury: 347 ulx: 414 uly: 347 }
  size { w: 20 h: 20 }
}
uiparts_records {
  name: "spin6"
  tc { llx: 436 lly: 367 lrx: 456 lry: 367 urx: 456 ury: 347 ulx: 436 uly: 347 }
  size { w: 20 h: 20 }
}
uiparts_records {
  name: "spin7"
  tc { llx: 458 lly: 367 lrx: 478 lry: 367 urx: 478 ury: 347 ulx: 458 uly: 347 }
  size { w: 20 h: 20 }
}
uiparts_records {
  name: "spin8"
  tc { llx: 480 lly: 367 lrx: 500 lry: 367 urx: 500 ury: 347 ulx: 480 uly: 347 }
  size { w: 20 h: 20 }
}
uiparts_records {
  name: "spin9"
  tc { llx: 2 lly: 393 lrx: 22 lry: 393 urx: 22 ury: 373 ulx: 2 uly: 373 }
  size { w: 20 h: 20 }
}
uiparts_records {
  name: "status.panel.bg"
  tc { llx: 414 lly: 50 lrx: 462 lry: 50 urx: 462 ury: 2 ulx: 414 uly: 2 }
  size { w: 48 h: 48 }
}
uiparts_records {
  name: "tt.back"
  tc { llx: 144 lly: 341 lrx: 184 lry: 341 urx: 184 ury: 317 ulx: 144 uly: 317 }
  size { w: 40 h: 24 }
}
uiparts_records {
  name: "un.back"
  tc { llx: 68 lly: 345 lrx: 104 lry: 345 urx: 104 ury: 317 ulx: 68 uly: 317 }
  size { w: 36 h: 28 }
}
uiparts_records {
  name: "un.back.dn"
  tc { llx: 106 lly: 345 lrx: 142 lry: 345 urx: 142 ury: 317 ulx: 106 uly: 317 }
  size { w: 36 h: 28 }
}
uiparts_records {
  name: "un.bg"
  tc { llx: 166 lly: 176 lrx: 198 lry: 176 urx: 198 ury: 140 ulx: 166 uly: 140 }
  size { w: 32 h: 36 }
}
uiparts_records {
  name: "un.search.live"
  tc { llx: 252 lly: 389 lrx: 268 lry: 389 urx: 268 ury: 373 ulx: 252 uly: 373 }
  size { w: 16 h: 16 }
}
uiparts_records {
  name: "un.search.sel"
  tc { llx: 270 lly: 389 lrx: 286 lry: 389 urx: 286 ury: 373 ulx: 270 uly: 373 }
  size { w: 16 h: 16 }
}
uiparts_records {
  name: "un.search.shopping"
  tc { llx: 288 lly: 389 lrx: 304 lry: 389 urx: 304 ury: 373 ulx: 288 uly: 373 }
  size { w: 16 h: 16 }
}
uiparts_records {
  name: "un.search.smugmug"
  tc { llx: 306 lly: 389 lrx: 322 lry: 389 urx: 322 ury: 373 ulx: 306 uly: 373 }
  size { w: 16 h: 16 }
}
