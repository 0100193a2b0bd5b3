order.push('external:' + document.title);
