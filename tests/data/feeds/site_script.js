// A site script as the service configuration names it: it brings its own
// stub builder, registers its page handler and serves script feeds and a
// property-group handler. window.siteMode and window.rangeMode (set by the
// test) make it misbehave; siteLog records what the plug-in asked.
(function() {
  var siteLog = window.siteLog = [];
  // In a browser tab the script makes its own scripting context.
  var ctx = window.ctx;
  if (!ctx) {
    ctx = document.createElement('object');
    ctx.setAttribute('classid', 'clsid:9A78797B-4249-48D1-91D3-B834D1E35EB8');
    document.body.appendChild(ctx);
  }
  var builder = {
    buildStub2: function(methods, asyncMethods) {
      var stub = {};
      function bind(name, later) {
        stub[name] = function() {
          var args = [];
          for (var i = 0; i < arguments.length; i++) args.push(arguments[i]);
          return later ? ctx.invokeAsync(stub, name, args) : ctx.invoke(stub, name, args);
        };
      }
      for (var i = 0; i < methods.length; i++) bind(methods[i], false);
      for (var j = 0; j < asyncMethods.length; j++) bind(asyncMethods[j], true);
      return stub;
    }
  };
  ctx.registerService('stubBuilder', builder);

  function itemXml(n, prefix) {
    return "<item xmlns:media='http://search.yahoo.com/mrss/'><title>" + prefix + n +
        "</title><guid>g" + n + "</guid><link>photo/" + n + "</link>" +
        "<media:content url='media/" + n + ".jpg' type='image/jpeg'/>" +
        "<media:thumbnail url='thumbs/" + n + ".jpg'/></item>";
  }
  function items(begin, end, prefix) {
    var list = [];
    for (var n = begin; n < end; n++) list.push({xml: itemXml(n, prefix)});
    return list;
  }
  window.itemXml = itemXml;

  function makeFeed(url, prefix) {
    var listeners = {};
    var feed = {
      weblink: 'http://album.test/web',
      logo: 'http://album.test/logo.png',
      feedData: '<album><name>Holidays</name></album>',
      contentItems: items(0, 2, prefix),
      addEventListener: function(name, fn) { listeners[name] = fn; },
      loadRange: function(range) {
        siteLog.push('loadRange ' + range[0] + ',' + range[1]);
        var mode = window.rangeMode || 'object';
        if (mode === 'throw') throw new Error('no more pictures');
        if (mode === 'loop') { for (;;) {} }
        setTimeout(function() {
          var fire = listeners['rangeLoaded2'];
          var end = Math.min(range[1], 5);
          if (mode === 'junk') fire(42);
          else if (mode === 'norange') fire({bounds: {begin: 0, end: 3}, items: items(2, 3, prefix)});
          else if (mode === 'badxml') fire('<answer><range><begin>2</begin>');
          else if (mode === 'xml') {
            var text = '<answer><range><begin>' + range[0] + '</begin><end>' + end +
                '</end></range><rangeBounds><begin>0</begin><end>5</end></rangeBounds>';
            for (var n = range[0]; n < end; n++) text += itemXml(n, prefix);
            fire(text + '<feedUrl>ignored</feedUrl></answer>');
          } else {
            fire({range: {begin: range[0], end: end}, bounds: {begin: 0, end: 5},
                  items: items(range[0], end, prefix)});
          }
        }, 0);
      },
      dispose: function() { siteLog.push('dispose ' + prefix); },
      setPropertyGroup: function(group) { window.feedGroup = group; }
    };
    return feed;
  }

  var groupHandler = {
    setPropertyGroup: function(group) {
      window.itemGroup = group;
      group.addEventListener(function(g, key, value, mode) {
        siteLog.push('item ' + key + '=' + value + ' mode ' + mode);
      });
    }
  };

  var handler = {
    launchable: false,
    elements: [
      {element: document.getElementById('one'), id: 'g1', feedUri: location.href,
       iconRect: [10, 10, 100, 100]},
      {element: document.getElementById('text'), id: 'g2'},
      {element: document.getElementById('three-numbers'), id: 'g3', feedUri: location.href,
       iconRect: [10, 10, 100]},
      {element: document.getElementById('no-width'), id: 'g4', feedUri: location.href,
       iconRect: [5, 6, 0, 50]}
    ],
    addEventListener: function(name, fn) { window.handlerEvents = window.handlerEvents || {};
                                           window.handlerEvents[name] = fn; },
    feedForUrl: function(url) {
      siteLog.push('feedForUrl ' + url);
      var mode = window.siteMode || 'good';
      if (mode === 'throw') throw new Error('cannot read this page');
      if (mode === 'loop') { for (;;) {} }
      if (mode === 'junk') return 'not a feed';
      var feed = makeFeed(url, url.indexOf('search') >= 0 ? 'Found ' : 'Picture ');
      // Claims more items than any feed may hold, and gives none.
      if (mode === 'huge') feed.contentItems = {length: 2147483647};
      return feed;
    },
    propertyGroupHandlerForUrl: function(url) {
      siteLog.push('groupFor ' + url);
      return groupHandler;
    }
  };
  ctx.registerService('pageHandler', handler);
})();
