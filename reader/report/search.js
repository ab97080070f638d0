// The software page's search box: as one types, only the rows whose
// package or version holds the text stay shown. The page works without
// it: the box stays hidden and every row shown.
(function () {
    "use strict";
    var form = document.getElementById("search");
    var box = document.getElementById("filter");
    var table = document.getElementById("software");
    var count = document.getElementById("shown");
    if (!form || !box || !table || !table.tBodies.length) {
        return;
    }
    var rows = table.tBodies[0].rows;
    function filter() {
        var wanted = box.value.trim().toLowerCase();
        var shown = 0;
        for (var i = 0; i < rows.length; i++) {
            var row = rows[i];
            var text = (row.cells[0].textContent + "\n" + row.cells[1].textContent).toLowerCase();
            var keep = wanted === "" || text.indexOf(wanted) !== -1;
            row.hidden = !keep;
            if (keep) {
                shown++;
            }
        }
        count.textContent = shown + " of " + rows.length + " versions shown";
    }
    form.addEventListener("submit", function (event) {
        event.preventDefault();
    });
    box.addEventListener("input", filter);
    form.hidden = false;
    filter();
})();
