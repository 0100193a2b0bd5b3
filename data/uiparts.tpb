# The UI parts of data/uiparts.png; written by scripts/make-uiparts.
uiparts_records {
  name: "ab.clicktoexit"
  tc { llx: 272 lly: 371 lrx: 392 lry: 371 urx: 392 ury: 351 ulx: 272 uly: 351 }
  size { w: 120 h: 20 }
}
uiparts_records {
  name: "ab.enable"
  tc { llx: 166 lly: 315 lrx: 230 lry: 315 urx: 230 ury: 287 ulx: 166 uly: 287 }
  size { w: 64 h: 28 }
}
uiparts_records {
  name: "ab.enable.dn"
  tc { llx: 232 lly: 315 lrx: 296 lry: 315 urx: 296 ury: 287 ulx: 232 uly: 287 }
  size { w: 64 h: 28 }
}
uiparts_records {
  name: "ab.feedback"
  tc { llx: 298 lly: 315 lrx: 362 lry: 315 urx: 362 ury: 287 ulx: 298 uly: 287 }
  size { w: 64 h: 28 }
}
uiparts_records {
  name: "ab.feedback.dn"
  tc { llx: 364 lly: 315 lrx: 428 lry: 315 urx: 428 ury: 287 ulx: 364 uly: 287 }
  size { w: 64 h: 28 }
}
uiparts_records {
  name: "ab.share"
  tc { llx: 430 lly: 315 lrx: 494 lry: 315 urx: 494 ury: 287 ulx: 430 uly: 287 }
  size { w: 64 h: 28 }
}
uiparts_records {
  name: "ab.share.dn"
  tc { llx: 2 lly: 349 lrx: 66 lry: 349 urx: 66 ury: 321 ulx: 2 uly: 321 }
  size { w: 64 h: 28 }
}
uiparts_records {
  name: "ab.website"
  tc { llx: 68 lly: 349 lrx: 132 lry: 349 urx: 132 ury: 321 ulx: 68 uly: 321 }
  size { w: 64 h: 28 }
}
uiparts_records {
  name: "ab.website.dn"
  tc { llx: 134 lly: 349 lrx: 198 lry: 349 urx: 198 ury: 321 ulx: 134 uly: 321 }
  size { w: 64 h: 28 }
}
uiparts_records {
  name: "button.down"
  tc { llx: 318 lly: 345 lrx: 350 lry: 345 urx: 350 ury: 321 ulx: 318 uly: 321 }
  size { w: 32 h: 24 }
}
uiparts_records {
  name: "button.up"
  tc { llx: 352 lly: 345 lrx: 384 lry: 345 urx: 384 ury: 321 ulx: 352 uly: 321 }
  size { w: 32 h: 24 }
}
uiparts_records {
  name: "cell.glow"
  tc { llx: 214 lly: 66 lrx: 278 lry: 66 urx: 278 ury: 2 ulx: 214 uly: 2 }
  size { w: 64 h: 64 }
}
uiparts_records {
  name: "cell.shadow"
  tc { llx: 280 lly: 66 lrx: 344 lry: 66 urx: 344 ury: 2 ulx: 280 uly: 2 }
  size { w: 64 h: 64 }
}
uiparts_records {
  name: "checkbox"
  tc { llx: 148 lly: 415 lrx: 164 lry: 415 urx: 164 ury: 399 ulx: 148 uly: 399 }
  size { w: 16 h: 16 }
}
uiparts_records {
  name: "checkbox.checked"
  tc { llx: 166 lly: 415 lrx: 182 lry: 415 urx: 182 ury: 399 ulx: 166 uly: 399 }
  size { w: 16 h: 16 }
}
uiparts_records {
  name: "field.innershadow"
  tc { llx: 386 lly: 345 lrx: 410 lry: 345 urx: 410 ury: 321 ulx: 386 uly: 321 }
  size { w: 24 h: 24 }
}
uiparts_records {
  name: "focus.border"
  tc { llx: 116 lly: 285 lrx: 148 lry: 285 urx: 148 ury: 253 ulx: 116 uly: 253 }
  size { w: 32 h: 32 }
}
uiparts_records {
  name: "icon.close"
  tc { llx: 150 lly: 285 lrx: 182 lry: 285 urx: 182 ury: 253 ulx: 150 uly: 253 }
  size { w: 32 h: 32 }
}
uiparts_records {
  name: "icon.close.dn"
  tc { llx: 184 lly: 285 lrx: 216 lry: 285 urx: 216 ury: 253 ulx: 184 uly: 253 }
  size { w: 32 h: 32 }
}
uiparts_records {
  name: "icon.discover"
  tc { llx: 218 lly: 285 lrx: 250 lry: 285 urx: 250 ury: 253 ulx: 218 uly: 253 }
  size { w: 32 h: 32 }
}
uiparts_records {
  name: "icon.loading"
  tc { llx: 252 lly: 285 lrx: 284 lry: 285 urx: 284 ury: 253 ulx: 252 uly: 253 }
  size { w: 32 h: 32 }
}
uiparts_records {
  name: "icon.loggedin"
  tc { llx: 286 lly: 285 lrx: 318 lry: 285 urx: 318 ury: 253 ulx: 286 uly: 253 }
  size { w: 32 h: 32 }
}
uiparts_records {
  name: "icon.notfound"
  tc { llx: 320 lly: 285 lrx: 352 lry: 285 urx: 352 ury: 253 ulx: 320 uly: 253 }
  size { w: 32 h: 32 }
}
uiparts_records {
  name: "icon.search"
  tc { llx: 354 lly: 285 lrx: 386 lry: 285 urx: 386 ury: 253 ulx: 354 uly: 253 }
  size { w: 32 h: 32 }
}
uiparts_records {
  name: "icon.sentmail"
  tc { llx: 388 lly: 285 lrx: 420 lry: 285 urx: 420 ury: 253 ulx: 388 uly: 253 }
  size { w: 32 h: 32 }
}
uiparts_records {
  name: "icon.servererr"
  tc { llx: 422 lly: 285 lrx: 454 lry: 285 urx: 454 ury: 253 ulx: 422 uly: 253 }
  size { w: 32 h: 32 }
}
uiparts_records {
  name: "listview.sel.bg"
  tc { llx: 46 lly: 419 lrx: 62 lry: 419 urx: 62 ury: 399 ulx: 46 uly: 399 }
  size { w: 16 h: 20 }
}
uiparts_records {
  name: "ln.bg"
  tc { llx: 2 lly: 183 lrx: 34 lry: 183 urx: 34 ury: 140 ulx: 2 uly: 140 }
  size { w: 32 h: 43 }
}
uiparts_records {
  name: "ln.detail.bg"
  tc { llx: 36 lly: 183 lrx: 68 lry: 183 urx: 68 ury: 140 ulx: 36 uly: 140 }
  size { w: 32 h: 43 }
}
uiparts_records {
  name: "ln.detail.fs"
  tc { llx: 366 lly: 172 lrx: 402 lry: 172 urx: 402 ury: 140 ulx: 366 uly: 140 }
  size { w: 36 h: 32 }
}
uiparts_records {
  name: "ln.detail.fs.dn"
  tc { llx: 404 lly: 172 lrx: 440 lry: 172 urx: 440 ury: 140 ulx: 404 uly: 140 }
  size { w: 36 h: 32 }
}
uiparts_records {
  name: "ln.detail.tab"
  tc { llx: 442 lly: 172 lrx: 478 lry: 172 urx: 478 ury: 140 ulx: 442 uly: 140 }
  size { w: 36 h: 32 }
}
uiparts_records {
  name: "ln.detail.tab.dn"
  tc { llx: 2 lly: 217 lrx: 38 lry: 217 urx: 38 ury: 185 ulx: 2 uly: 185 }
  size { w: 36 h: 32 }
}
uiparts_records {
  name: "ln.help"
  tc { llx: 40 lly: 217 lrx: 76 lry: 217 urx: 76 ury: 185 ulx: 40 uly: 185 }
  size { w: 36 h: 32 }
}
uiparts_records {
  name: "ln.help.dn"
  tc { llx: 78 lly: 217 lrx: 114 lry: 217 urx: 114 ury: 185 ulx: 78 uly: 185 }
  size { w: 36 h: 32 }
}
uiparts_records {
  name: "ln.login"
  tc { llx: 116 lly: 217 lrx: 152 lry: 217 urx: 152 ury: 185 ulx: 116 uly: 185 }
  size { w: 36 h: 32 }
}
uiparts_records {
  name: "ln.login.dn"
  tc { llx: 154 lly: 217 lrx: 190 lry: 217 urx: 190 ury: 185 ulx: 154 uly: 185 }
  size { w: 36 h: 32 }
}
uiparts_records {
  name: "ln.logo"
  tc { llx: 234 lly: 172 lrx: 298 lry: 172 urx: 298 ury: 140 ulx: 234 uly: 140 }
  size { w: 64 h: 32 }
}
uiparts_records {
  name: "ln.logo.dn"
  tc { llx: 300 lly: 172 lrx: 364 lry: 172 urx: 364 ury: 140 ulx: 300 uly: 140 }
  size { w: 64 h: 32 }
}
uiparts_records {
  name: "ln.logout"
  tc { llx: 192 lly: 217 lrx: 228 lry: 217 urx: 228 ury: 185 ulx: 192 uly: 185 }
  size { w: 36 h: 32 }
}
uiparts_records {
  name: "ln.logout.dn"
  tc { llx: 230 lly: 217 lrx: 266 lry: 217 urx: 266 ury: 185 ulx: 230 uly: 185 }
  size { w: 36 h: 32 }
}
uiparts_records {
  name: "ln.mode.wall"
  tc { llx: 268 lly: 217 lrx: 304 lry: 217 urx: 304 ury: 185 ulx: 268 uly: 185 }
  size { w: 36 h: 32 }
}
uiparts_records {
  name: "ln.mode.wall.dn"
  tc { llx: 306 lly: 217 lrx: 342 lry: 217 urx: 342 ury: 185 ulx: 306 uly: 185 }
  size { w: 36 h: 32 }
}
uiparts_records {
  name: "ln.next"
  tc { llx: 344 lly: 217 lrx: 380 lry: 217 urx: 380 ury: 185 ulx: 344 uly: 185 }
  size { w: 36 h: 32 }
}
uiparts_records {
  name: "ln.next.dn"
  tc { llx: 382 lly: 217 lrx: 418 lry: 217 urx: 418 ury: 185 ulx: 382 uly: 185 }
  size { w: 36 h: 32 }
}
uiparts_records {
  name: "ln.pageskip"
  tc { llx: 420 lly: 217 lrx: 456 lry: 217 urx: 456 ury: 185 ulx: 420 uly: 185 }
  size { w: 36 h: 32 }
}
uiparts_records {
  name: "ln.pageskip.dn"
  tc { llx: 458 lly: 217 lrx: 494 lry: 217 urx: 494 ury: 185 ulx: 458 uly: 185 }
  size { w: 36 h: 32 }
}
uiparts_records {
  name: "ln.pause"
  tc { llx: 2 lly: 251 lrx: 38 lry: 251 urx: 38 ury: 219 ulx: 2 uly: 219 }
  size { w: 36 h: 32 }
}
uiparts_records {
  name: "ln.pause.dn"
  tc { llx: 40 lly: 251 lrx: 76 lry: 251 urx: 76 ury: 219 ulx: 40 uly: 219 }
  size { w: 36 h: 32 }
}
uiparts_records {
  name: "ln.play"
  tc { llx: 78 lly: 251 lrx: 114 lry: 251 urx: 114 ury: 219 ulx: 78 uly: 219 }
  size { w: 36 h: 32 }
}
uiparts_records {
  name: "ln.play.dn"
  tc { llx: 116 lly: 251 lrx: 152 lry: 251 urx: 152 ury: 219 ulx: 116 uly: 219 }
  size { w: 36 h: 32 }
}
uiparts_records {
  name: "ln.prefs"
  tc { llx: 154 lly: 251 lrx: 190 lry: 251 urx: 190 ury: 219 ulx: 154 uly: 219 }
  size { w: 36 h: 32 }
}
uiparts_records {
  name: "ln.prefs.dn"
  tc { llx: 192 lly: 251 lrx: 228 lry: 251 urx: 228 ury: 219 ulx: 192 uly: 219 }
  size { w: 36 h: 32 }
}
uiparts_records {
  name: "ln.prev"
  tc { llx: 230 lly: 251 lrx: 266 lry: 251 urx: 266 ury: 219 ulx: 230 uly: 219 }
  size { w: 36 h: 32 }
}
uiparts_records {
  name: "ln.prev.dn"
  tc { llx: 268 lly: 251 lrx: 304 lry: 251 urx: 304 ury: 219 ulx: 268 uly: 219 }
  size { w: 36 h: 32 }
}
uiparts_records {
  name: "ln.scroll.left"
  tc { llx: 306 lly: 251 lrx: 342 lry: 251 urx: 342 ury: 219 ulx: 306 uly: 219 }
  size { w: 36 h: 32 }
}
uiparts_records {
  name: "ln.scroll.left.dn"
  tc { llx: 344 lly: 251 lrx: 380 lry: 251 urx: 380 ury: 219 ulx: 344 uly: 219 }
  size { w: 36 h: 32 }
}
uiparts_records {
  name: "ln.scroll.nub"
  tc { llx: 346 lly: 413 lrx: 370 lry: 413 urx: 370 ury: 399 ulx: 346 uly: 399 }
  size { w: 24 h: 14 }
}
uiparts_records {
  name: "ln.sep"
  tc { llx: 162 lly: 317 lrx: 164 lry: 317 urx: 164 ury: 287 ulx: 162 uly: 287 }
  size { w: 2 h: 30 }
}
uiparts_records {
  name: "ln.shadow"
  tc { llx: 2 lly: 429 lrx: 34 lry: 429 urx: 34 ury: 421 ulx: 2 uly: 421 }
  size { w: 32 h: 8 }
}
uiparts_records {
  name: "ln.slideshow"
  tc { llx: 382 lly: 251 lrx: 418 lry: 251 urx: 418 ury: 219 ulx: 382 uly: 219 }
  size { w: 36 h: 32 }
}
uiparts_records {
  name: "ln.slideshow.dn"
  tc { llx: 420 lly: 251 lrx: 456 lry: 251 urx: 456 ury: 219 ulx: 420 uly: 219 }
  size { w: 36 h: 32 }
}
uiparts_records {
  name: "ln.wall.fs"
  tc { llx: 458 lly: 251 lrx: 494 lry: 251 urx: 494 ury: 219 ulx: 458 uly: 219 }
  size { w: 36 h: 32 }
}
uiparts_records {
  name: "ln.wall.fs.dn"
  tc { llx: 2 lly: 285 lrx: 38 lry: 285 urx: 38 ury: 253 ulx: 2 uly: 253 }
  size { w: 36 h: 32 }
}
uiparts_records {
  name: "ln.wall.tab"
  tc { llx: 40 lly: 285 lrx: 76 lry: 285 urx: 76 ury: 253 ulx: 40 uly: 253 }
  size { w: 36 h: 32 }
}
uiparts_records {
  name: "ln.wall.tab.dn"
  tc { llx: 78 lly: 285 lrx: 114 lry: 285 urx: 114 ury: 253 ulx: 78 uly: 253 }
  size { w: 36 h: 32 }
}
uiparts_records {
  name: "login.orvellalogo"
  tc { llx: 70 lly: 176 lrx: 198 lry: 176 urx: 198 ury: 140 ulx: 70 uly: 140 }
  size { w: 128 h: 36 }
}
uiparts_records {
  name: "login.textfield.bg"
  tc { llx: 490 lly: 345 lrx: 506 lry: 345 urx: 506 ury: 321 ulx: 490 uly: 321 }
  size { w: 16 h: 24 }
}
uiparts_records {
  name: "mail.thread.preview.border"
  tc { llx: 456 lly: 285 lrx: 488 lry: 285 urx: 488 ury: 253 ulx: 456 uly: 253 }
  size { w: 32 h: 32 }
}
uiparts_records {
  name: "media.remove.x"
  tc { llx: 184 lly: 415 lrx: 200 lry: 415 urx: 200 ury: 399 ulx: 184 uly: 399 }
  size { w: 16 h: 16 }
}
uiparts_records {
  name: "msg.recipient.bg"
  tc { llx: 184 lly: 397 lrx: 208 lry: 397 urx: 208 ury: 377 ulx: 184 uly: 377 }
  size { w: 24 h: 20 }
}
uiparts_records {
  name: "msg.recipient.bg.hover"
  tc { llx: 210 lly: 397 lrx: 234 lry: 397 urx: 234 ury: 377 ulx: 210 uly: 377 }
  size { w: 24 h: 20 }
}
uiparts_records {
  name: "msg.recipient.x"
  tc { llx: 406 lly: 411 lrx: 418 lry: 411 urx: 418 ury: 399 ulx: 406 uly: 399 }
  size { w: 12 h: 12 }
}
uiparts_records {
  name: "panel.bg.popup"
  tc { llx: 2 lly: 138 lrx: 130 lry: 138 urx: 130 ury: 2 ulx: 2 uly: 2 }
  size { w: 128 h: 136 }
}
uiparts_records {
  name: "panel.bg.window"
  tc { llx: 346 lly: 50 lrx: 394 lry: 50 urx: 394 ury: 2 ulx: 346 uly: 2 }
  size { w: 48 h: 48 }
}
uiparts_records {
  name: "panel.divider"
  tc { llx: 72 lly: 423 lrx: 104 lry: 423 urx: 104 ury: 421 ulx: 72 uly: 421 }
  size { w: 32 h: 2 }
}
uiparts_records {
  name: "panel.resize"
  tc { llx: 202 lly: 415 lrx: 218 lry: 415 urx: 218 ury: 399 ulx: 202 uly: 399 }
  size { w: 16 h: 16 }
}
uiparts_records {
  name: "panel.scroll.bar"
  tc { llx: 34 lly: 375 lrx: 44 lry: 375 urx: 44 ury: 351 ulx: 34 uly: 351 }
  size { w: 10 h: 24 }
}
uiparts_records {
  name: "panel.scroll.up"
  tc { llx: 220 lly: 415 lrx: 236 lry: 415 urx: 236 ury: 399 ulx: 220 uly: 399 }
  size { w: 16 h: 16 }
}
uiparts_records {
  name: "panel.scroll.up.dn"
  tc { llx: 238 lly: 415 lrx: 254 lry: 415 urx: 254 ury: 399 ulx: 238 uly: 399 }
  size { w: 16 h: 16 }
}
uiparts_records {
  name: "pb.mini.l"
  tc { llx: 36 lly: 427 lrx: 40 lry: 427 urx: 40 ury: 421 ulx: 36 uly: 421 }
  size { w: 4 h: 6 }
}
uiparts_records {
  name: "pb.mini.l.on"
  tc { llx: 42 lly: 427 lrx: 46 lry: 427 urx: 46 ury: 421 ulx: 42 uly: 421 }
  size { w: 4 h: 6 }
}
uiparts_records {
  name: "pb.mini.m"
  tc { llx: 48 lly: 427 lrx: 52 lry: 427 urx: 52 ury: 421 ulx: 48 uly: 421 }
  size { w: 4 h: 6 }
}
uiparts_records {
  name: "pb.mini.m.on"
  tc { llx: 54 lly: 427 lrx: 58 lry: 427 urx: 58 ury: 421 ulx: 54 uly: 421 }
  size { w: 4 h: 6 }
}
uiparts_records {
  name: "pb.mini.r"
  tc { llx: 60 lly: 427 lrx: 64 lry: 427 urx: 64 ury: 421 ulx: 60 uly: 421 }
  size { w: 4 h: 6 }
}
uiparts_records {
  name: "pb.mini.r.on"
  tc { llx: 66 lly: 427 lrx: 70 lry: 427 urx: 70 ury: 421 ulx: 66 uly: 421 }
  size { w: 4 h: 6 }
}
uiparts_records {
  name: "progress.glow"
  tc { llx: 372 lly: 411 lrx: 404 lry: 411 urx: 404 ury: 399 ulx: 372 uly: 399 }
  size { w: 32 h: 12 }
}
uiparts_records {
  name: "progress.left"
  tc { llx: 476 lly: 411 lrx: 484 lry: 411 urx: 484 ury: 399 ulx: 476 uly: 399 }
  size { w: 8 h: 12 }
}
uiparts_records {
  name: "progress.mid"
  tc { llx: 486 lly: 411 lrx: 494 lry: 411 urx: 494 ury: 399 ulx: 486 uly: 399 }
  size { w: 8 h: 12 }
}
uiparts_records {
  name: "sa.arrow"
  tc { llx: 412 lly: 345 lrx: 436 lry: 345 urx: 436 ury: 321 ulx: 412 uly: 321 }
  size { w: 24 h: 24 }
}
uiparts_records {
  name: "sa.arrow.16"
  tc { llx: 256 lly: 415 lrx: 272 lry: 415 urx: 272 ury: 399 ulx: 256 uly: 399 }
  size { w: 16 h: 16 }
}
uiparts_records {
  name: "sa.bg"
  tc { llx: 2 lly: 319 lrx: 34 lry: 319 urx: 34 ury: 287 ulx: 2 uly: 287 }
  size { w: 32 h: 32 }
}
uiparts_records {
  name: "sa.orvella"
  tc { llx: 82 lly: 415 lrx: 146 lry: 415 urx: 146 ury: 399 ulx: 82 uly: 399 }
  size { w: 64 h: 16 }
}
uiparts_records {
  name: "search.bg"
  tc { llx: 2 lly: 375 lrx: 18 lry: 375 urx: 18 ury: 351 ulx: 2 uly: 351 }
  size { w: 16 h: 24 }
}
uiparts_records {
  name: "search.lcap"
  tc { llx: 438 lly: 345 lrx: 462 lry: 345 urx: 462 ury: 321 ulx: 438 uly: 321 }
  size { w: 24 h: 24 }
}
uiparts_records {
  name: "search.lcap.dn"
  tc { llx: 464 lly: 345 lrx: 488 lry: 345 urx: 488 ury: 321 ulx: 464 uly: 321 }
  size { w: 24 h: 24 }
}
uiparts_records {
  name: "search.menu.bg"
  tc { llx: 396 lly: 50 lrx: 444 lry: 50 urx: 444 ury: 2 ulx: 396 uly: 2 }
  size { w: 48 h: 48 }
}
uiparts_records {
  name: "search.rcap"
  tc { llx: 20 lly: 375 lrx: 32 lry: 375 urx: 32 ury: 351 ulx: 20 uly: 351 }
  size { w: 12 h: 24 }
}
uiparts_records {
  name: "sidebar.arrow.down"
  tc { llx: 420 lly: 411 lrx: 432 lry: 411 urx: 432 ury: 399 ulx: 420 uly: 399 }
  size { w: 12 h: 12 }
}
uiparts_records {
  name: "sidebar.arrow.r"
  tc { llx: 434 lly: 411 lrx: 446 lry: 411 urx: 446 ury: 399 ulx: 434 uly: 399 }
  size { w: 12 h: 12 }
}
uiparts_records {
  name: "sidebar.arrow.up"
  tc { llx: 448 lly: 411 lrx: 460 lry: 411 urx: 460 ury: 399 ulx: 448 uly: 399 }
  size { w: 12 h: 12 }
}
uiparts_records {
  name: "sidebar.arrow.up.dn"
  tc { llx: 462 lly: 411 lrx: 474 lry: 411 urx: 474 ury: 399 ulx: 462 uly: 399 }
  size { w: 12 h: 12 }
}
uiparts_records {
  name: "sidebar.bg"
  tc { llx: 132 lly: 82 lrx: 212 lry: 82 urx: 212 ury: 2 ulx: 132 uly: 2 }
  size { w: 80 h: 80 }
}
uiparts_records {
  name: "sidebar.capsule.bg"
  tc { llx: 46 lly: 373 lrx: 78 lry: 373 urx: 78 ury: 351 ulx: 46 uly: 351 }
  size { w: 32 h: 22 }
}
uiparts_records {
  name: "sidebar.discover"
  tc { llx: 394 lly: 371 lrx: 470 lry: 371 urx: 470 ury: 351 ulx: 394 uly: 351 }
  size { w: 76 h: 20 }
}
uiparts_records {
  name: "sidebar.item.drive.vista"
  tc { llx: 236 lly: 397 lrx: 256 lry: 397 urx: 256 ury: 377 ulx: 236 uly: 377 }
  size { w: 20 h: 20 }
}
uiparts_records {
  name: "sidebar.item.folder"
  tc { llx: 258 lly: 397 lrx: 278 lry: 397 urx: 278 ury: 377 ulx: 258 uly: 377 }
  size { w: 20 h: 20 }
}
uiparts_records {
  name: "sidebar.local"
  tc { llx: 136 lly: 397 lrx: 182 lry: 397 urx: 182 ury: 377 ulx: 136 uly: 377 }
  size { w: 46 h: 20 }
}
uiparts_records {
  name: "sidebar.places"
  tc { llx: 80 lly: 397 lrx: 134 lry: 397 urx: 134 ury: 377 ulx: 80 uly: 377 }
  size { w: 54 h: 20 }
}
uiparts_records {
  name: "sidebar.sel.bottom"
  tc { llx: 36 lly: 317 lrx: 76 lry: 317 urx: 76 ury: 287 ulx: 36 uly: 287 }
  size { w: 40 h: 30 }
}
uiparts_records {
  name: "sidebar.sel.mid"
  tc { llx: 78 lly: 317 lrx: 118 lry: 317 urx: 118 ury: 287 ulx: 78 uly: 287 }
  size { w: 40 h: 30 }
}
uiparts_records {
  name: "sidebar.sel.top"
  tc { llx: 120 lly: 317 lrx: 160 lry: 317 urx: 160 ury: 287 ulx: 120 uly: 287 }
  size { w: 40 h: 30 }
}
uiparts_records {
  name: "sidebar.shopping"
  tc { llx: 2 lly: 397 lrx: 78 lry: 397 urx: 78 ury: 377 ulx: 2 uly: 377 }
  size { w: 76 h: 20 }
}
uiparts_records {
  name: "sidebar.subheader.desktop.vista"
  tc { llx: 80 lly: 373 lrx: 102 lry: 373 urx: 102 ury: 351 ulx: 80 uly: 351 }
  size { w: 22 h: 22 }
}
uiparts_records {
  name: "sidebar.subheader.desktop.vista.dn"
  tc { llx: 104 lly: 373 lrx: 126 lry: 373 urx: 126 ury: 351 ulx: 104 uly: 351 }
  size { w: 22 h: 22 }
}
uiparts_records {
  name: "sidebar.subheader.home.vista"
  tc { llx: 128 lly: 373 lrx: 150 lry: 373 urx: 150 ury: 351 ulx: 128 uly: 351 }
  size { w: 22 h: 22 }
}
uiparts_records {
  name: "sidebar.subheader.home.vista.dn"
  tc { llx: 152 lly: 373 lrx: 174 lry: 373 urx: 174 ury: 351 ulx: 152 uly: 351 }
  size { w: 22 h: 22 }
}
uiparts_records {
  name: "sidebar.subheader.mycomp.vista"
  tc { llx: 176 lly: 373 lrx: 198 lry: 373 urx: 198 ury: 351 ulx: 176 uly: 351 }
  size { w: 22 h: 22 }
}
uiparts_records {
  name: "sidebar.subheader.mycomp.vista.dn"
  tc { llx: 200 lly: 373 lrx: 222 lry: 373 urx: 222 ury: 351 ulx: 200 uly: 351 }
  size { w: 22 h: 22 }
}
uiparts_records {
  name: "sidebar.subheader.mypics.vista"
  tc { llx: 224 lly: 373 lrx: 246 lry: 373 urx: 246 ury: 351 ulx: 224 uly: 351 }
  size { w: 22 h: 22 }
}
uiparts_records {
  name: "sidebar.subheader.mypics.vista.dn"
  tc { llx: 248 lly: 373 lrx: 270 lry: 373 urx: 270 ury: 351 ulx: 248 uly: 351 }
  size { w: 22 h: 22 }
}
uiparts_records {
  name: "sidebar.submenu.sel"
  tc { llx: 64 lly: 419 lrx: 80 lry: 419 urx: 80 ury: 399 ulx: 64 uly: 399 }
  size { w: 16 h: 20 }
}
uiparts_records {
  name: "spin0"
  tc { llx: 280 lly: 397 lrx: 300 lry: 397 urx: 300 ury: 377 ulx: 280 uly: 377 }
  size { w: 20 h: 20 }
}
uiparts_records {
  name: "spin1"
  tc { llx: 302 lly: 397 lrx: 322 lry: 397 urx: 322 ury: 377 ulx: 302 uly: 377 }
  size { w: 20 h: 20 }
}
uiparts_records {
  name: "spin10"
  tc { llx: 324 lly: 397 lrx: 344 lry: 397 urx: 344 ury: 377 ulx: 324 uly: 377 }
  size { w: 20 h: 20 }
}
uiparts_records {
  name: "spin11"
  tc { llx: 346 lly: 397 lrx: 366 lry: 397 urx: 366 ury: 377 ulx: 346 uly: 377 }
  size { w: 20 h: 20 }
}
uiparts_records {
  name: "spin2"
  tc { llx: 368 lly: 397 lrx: 388 lry: 397 urx: 388 ury: 377 ulx: 368 uly: 377 }
  size { w: 20 h: 20 }
}
uiparts_records {
  name: "spin3"
  tc { llx: 390 lly: 397 lrx: 410 lry: 397 urx: 410 ury: 377 ulx: 390 uly: 377 }
  size { w: 20 h: 20 }
}
uiparts_records {
  name: "spin4"
  tc { llx: 412 lly: 397 lrx: 432 lry: 397 urx: 432 ury: 377 ulx: 412 uly: 377 }
  size { w: 20 h: 20 }
}
uiparts_records {
  name: "spin5"
  tc { llx: 434 lly: 397 lrx: 454 lry: 397 urx: 454 ury: 377 ulx: 434 uly: 377 }
  size { w: 20 h: 20 }
}
uiparts_records {
  name: "spin6"
  tc { llx: 456 lly: 397 lrx: 476 lry: 397 urx: 476 ury: 377 ulx: 456 uly: 377 }
  size { w: 20 h: 20 }
}
uiparts_records {
  name: "spin7"
  tc { llx: 478 lly: 397 lrx: 498 lry: 397 urx: 498 ury: 377 ulx: 478 uly: 377 }
  size { w: 20 h: 20 }
}
uiparts_records {
  name: "spin8"
  tc { llx: 2 lly: 419 lrx: 22 lry: 419 urx: 22 ury: 399 ulx: 2 uly: 399 }
  size { w: 20 h: 20 }
}
uiparts_records {
  name: "spin9"
  tc { llx: 24 lly: 419 lrx: 44 lry: 419 urx: 44 ury: 399 ulx: 24 uly: 399 }
  size { w: 20 h: 20 }
}
uiparts_records {
  name: "status.panel.bg"
  tc { llx: 446 lly: 50 lrx: 494 lry: 50 urx: 494 ury: 2 ulx: 446 uly: 2 }
  size { w: 48 h: 48 }
}
uiparts_records {
  name: "tt.back"
  tc { llx: 276 lly: 345 lrx: 316 lry: 345 urx: 316 ury: 321 ulx: 276 uly: 321 }
  size { w: 40 h: 24 }
}
uiparts_records {
  name: "un.back"
  tc { llx: 200 lly: 349 lrx: 236 lry: 349 urx: 236 ury: 321 ulx: 200 uly: 321 }
  size { w: 36 h: 28 }
}
uiparts_records {
  name: "un.back.dn"
  tc { llx: 238 lly: 349 lrx: 274 lry: 349 urx: 274 ury: 321 ulx: 238 uly: 321 }
  size { w: 36 h: 28 }
}
uiparts_records {
  name: "un.bg"
  tc { llx: 200 lly: 176 lrx: 232 lry: 176 urx: 232 ury: 140 ulx: 200 uly: 140 }
  size { w: 32 h: 36 }
}
uiparts_records {
  name: "un.search.live"
  tc { llx: 274 lly: 415 lrx: 290 lry: 415 urx: 290 ury: 399 ulx: 274 uly: 399 }
  size { w: 16 h: 16 }
}
uiparts_records {
  name: "un.search.sel"
  tc { llx: 292 lly: 415 lrx: 308 lry: 415 urx: 308 ury: 399 ulx: 292 uly: 399 }
  size { w: 16 h: 16 }
}
uiparts_records {
  name: "un.search.shopping"
  tc { llx: 310 lly: 415 lrx: 326 lry: 415 urx: 326 ury: 399 ulx: 310 uly: 399 }
  size { w: 16 h: 16 }
}
uiparts_records {
  name: "un.search.smugmug"
  tc { llx: 328 lly: 415 lrx: 344 lry: 415 urx: 344 ury: 399 ulx: 328 uly: 399 }
  size { w: 16 h: 16 }
}
