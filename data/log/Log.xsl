<?xml version="1.0" encoding="UTF-8"?>
<!-- The daily print log as a table: time, then the entry's three texts. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
<xsl:output method="html" encoding="UTF-8" indent="no"/>
<xsl:template match="/Logs">
<html>
<head><title>Print log</title>
<style>table{border-collapse:collapse;font:13px sans-serif}td,th{border:1px solid #999;padding:2px 6px;white-space:pre}</style>
</head>
<body>
<table>
<tr><th>Time</th><th>User</th><th>Function</th><th>Message</th></tr>
<xsl:for-each select="Log">
<tr>
<td><xsl:value-of select="Time"/></td>
<td><xsl:value-of select="substring-before(Data, '&#9;')"/></td>
<td><xsl:value-of select="substring-before(substring-after(Data, '&#9;'), '&#9;')"/></td>
<td><xsl:value-of select="substring-after(substring-after(Data, '&#9;'), '&#9;')"/></td>
</tr>
</xsl:for-each>
</table>
</body>
</html>
</xsl:template>
</xsl:stylesheet>
